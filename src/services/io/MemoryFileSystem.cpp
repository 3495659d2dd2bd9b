/*
 * Asks the kernel for the type of the file system behind a path or an open descriptor and compares
 * it with the tmpfs and ramfs magic numbers; a failed query answers false instead of throwing.
 */
#include "io/MemoryFileSystem.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace orlinde {
namespace {

bool keepsDataInMemory(const struct statfs& fileSystem) noexcept {
    return fileSystem.f_type == TMPFS_MAGIC || fileSystem.f_type == RAMFS_MAGIC;
}

}  // namespace

bool isOnMemoryFileSystem(const std::filesystem::path& location) noexcept {
    struct statfs fileSystem {};
    return ::statfs(location.c_str(), &fileSystem) == 0 && keepsDataInMemory(fileSystem);
}

bool isOnMemoryFileSystem(const FileHandle& handle) noexcept {
    struct statfs fileSystem {};
    return handle.isOpen() && ::fstatfs(handle.descriptor(), &fileSystem) == 0 &&
           keepsDataInMemory(fileSystem);
}

}  // namespace orlinde
