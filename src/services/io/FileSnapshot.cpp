#include "io/FileSnapshot.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "io/PseudoFiles.h"
#include "io/SystemError.h"

namespace orlinde {

FileSnapshot FileSnapshot::fromStat(const struct stat& status) noexcept {
    FileSnapshot snapshot;
    // dev_t is unsigned on Linux; a narrower signed device number would be sign-extended.
    snapshot.device = static_cast<std::uint64_t>(status.st_dev);
    snapshot.inode = static_cast<std::uint64_t>(status.st_ino);
    snapshot.fileSize = static_cast<std::int64_t>(status.st_size);
    snapshot.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    snapshot.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    snapshot.changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    snapshot.changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    snapshot.isRegularFile = S_ISREG(status.st_mode);
    // A test's stand-in for a pseudo file shows as one.
    if (const ScopedPseudoFile* scope =
            ScopedPseudoFile::covering(snapshot.device, snapshot.inode)) {
        snapshot.fileSize = scope->reportedSize();
        snapshot.isRegularFile = true;
    }
    return snapshot;
}

FileSnapshot fileSnapshot(const std::filesystem::path& location) {
    struct stat status {};
    // No system form: an embedded NUL byte would silently name a shorter path.
    if (location.empty() || location.native().find('\0') != std::string::npos) {
        // No system call has run yet, so errno says nothing about this path and the code is given
        // outright.
        throw SystemError(EINVAL);
    }
    if (::stat(location.c_str(), &status) != 0) {
        throwSystemError();
    }
    return FileSnapshot::fromStat(status);
}

FileSnapshot fileSnapshot(const FileHandle& handle) {
    struct stat status {};
    if (::fstat(handle.descriptor(), &status) != 0) {
        throwSystemError();
    }
    return FileSnapshot::fromStat(status);
}

}  // namespace orlinde
