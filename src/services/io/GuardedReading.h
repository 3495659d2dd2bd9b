#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// Opens a regular file read-only, non-blocking (a path that has become a pipe or device is
// never waited on) and close-on-exec, following symbolic links, and proves that the
// descriptor is the file the path named. Throws SystemError, HashServiceError(notRegularFile)
// or HashServiceError(fileChangedDuringRead).
OpenedFile openRegularFileForReading(const std::filesystem::path& location);

// Throws HashServiceError(fileChangedDuringRead) unless the path still names a file of the
// snapshot's identity; a path that can no longer be examined counts as changed.
void checkPathIdentity(const std::filesystem::path& location, const FileSnapshot& snapshot);

// Run when all data has been read: the open file must be unchanged in every field and the
// path must still name it. Throws SystemError or HashServiceError(fileChangedDuringRead).
void validateUnchanged(const FileHandle& handle, const std::filesystem::path& location,
                       const FileSnapshot& initial);

// Fills the buffer unless the end of the file comes first; returns the bytes gathered, so a
// short count means end of file. Tests for cancellation between partial reads. Throws
// SystemError on a read error and CancellationError.
std::size_t readExactChunk(const FileHandle& handle, std::span<std::uint8_t> buffer,
                           const std::stop_token& stopToken);

}  // namespace orlinde
