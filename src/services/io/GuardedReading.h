#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>

#include "io/FileHandle.h"
#include "io/FileSnapshot.h"

// Every file that is hashed or compared is read under guard: it must be a regular file, the
// descriptor read must belong to the file the path named, and the file must stay unchanged
// until its result is accepted.
namespace orlinde {

struct OpenedFile {
    FileHandle handle;
    FileSnapshot snapshot;  // of the opened descriptor
};

// Why a guarded open refuses a file. Each reader names the reason in its own error.
enum class OpenRefusal {
    notRegularFile,
    tooLarge,  // larger than the reader's size limit
    replaced,  // the path named another file by the time it was opened
};

struct GuardedOpen {
    OpenedFile file;  // open unless refused
    std::optional<OpenRefusal> refusal;
};

// Opens a regular file read-only, non-blocking (a path that has become a pipe or device is
// never waited on) and close-on-exec, following symbolic links, and proves that the
// descriptor is the file the path named. A file of more than `sizeLimit` bytes is refused
// before it is opened, and again when the opened file turns out larger. Throws SystemError.
GuardedOpen openRegularFile(const std::filesystem::path& location,
                            std::optional<std::int64_t> sizeLimit = std::nullopt);

// openRegularFile without a size limit. Throws SystemError, HashServiceError(notRegularFile)
// or HashServiceError(fileChangedDuringRead).
OpenedFile openRegularFileForReading(const std::filesystem::path& location);

// Whether the path still names a file of the snapshot's identity; a path that can no longer
// be examined does not.
bool pathStillNames(const std::filesystem::path& location, const FileSnapshot& snapshot);

// Throws HashServiceError(fileChangedDuringRead) unless pathStillNames.
void checkPathIdentity(const std::filesystem::path& location, const FileSnapshot& snapshot);

// Whether, once all data has been read, the open file is unchanged in every field and the
// path still names it. Throws SystemError when the open file cannot be examined.
bool isUnchanged(const FileHandle& handle, const std::filesystem::path& location,
                 const FileSnapshot& initial);

// Throws SystemError or HashServiceError(fileChangedDuringRead) unless isUnchanged.
void validateUnchanged(const FileHandle& handle, const std::filesystem::path& location,
                       const FileSnapshot& initial);

// Fills the buffer unless the end of the file comes first; returns the bytes gathered, so a
// short count means end of file. Tests for cancellation between partial reads. Throws
// SystemError on a read error and CancellationError.
std::size_t readExactChunk(const FileHandle& handle, std::span<std::uint8_t> buffer,
                           const std::stop_token& stopToken);

}  // namespace orlinde
