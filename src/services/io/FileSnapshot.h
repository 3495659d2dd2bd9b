#pragma once

#include <cstdint>
#include <filesystem>

#include "io/FileHandle.h"

struct stat;

namespace orlinde {

// The identity and state of one file at one moment: the basis of every test that a file
// changed while it was being read.
struct FileSnapshot {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t fileSize = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool isRegularFile = false;

    // Same device, inode and file type: the same file, whatever its state.
    bool hasSameIdentity(const FileSnapshot& other) const noexcept {
        return device == other.device && inode == other.inode &&
               isRegularFile == other.isRegularFile;
    }
    // All fields equal: the same file, unchanged.
    bool operator==(const FileSnapshot&) const noexcept = default;

    static FileSnapshot fromStat(const struct stat& status) noexcept;
};

// The snapshot of the file a path names, following symbolic links. Throws SystemError
// (EINVAL for a path with no system form: empty, or holding a NUL byte).
FileSnapshot fileSnapshot(const std::filesystem::path& location);
// The snapshot of the file behind an open descriptor. Throws SystemError.
FileSnapshot fileSnapshot(const FileHandle& handle);

}  // namespace orlinde
