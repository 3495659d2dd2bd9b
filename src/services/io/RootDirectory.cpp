#include "io/RootDirectory.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "io/SystemError.h"

namespace orlinde {
namespace {

// Set once a kernel has answered ENOSYS, so that the walk is not preceded by a failing call
// for every file.
std::atomic<bool> atomicOpeningMissing{false};

// ".." and absolute paths are refused before any lookup, alike by both ways of opening: the
// callers only ever pass canonical paths inside the folder.
bool leavesTheFolder(std::string_view relative) noexcept {
    if (relative.starts_with('/')) {
        return true;
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (relative.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

int failWith(int errorNumber) noexcept {
    errno = errorNumber;
    return -1;
}

// After O_NOFOLLOW refused a component, tells a symbolic link (ELOOP) from other failures.
int refusedComponent(int directory, const std::string& name, int openError) noexcept {
    struct stat status {};
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
        return failWith(ELOOP);
    }
    return failWith(openError);
}

int openat2Retrying(int directory, const char* path, int flags, std::uint64_t resolve) noexcept {
    open_how how{};
    // No O_NOFOLLOW: with O_PATH it would open a final link itself instead of refusing it.
    how.flags = static_cast<unsigned int>(flags | O_CLOEXEC);
    how.resolve = resolve;
    while (true) {
        const long descriptor = ::syscall(SYS_openat2, directory, path, &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the lookup and the kernel could not prove it
        // stayed beneath; the lookup is simply repeated. EINTR likewise.
        if (descriptor < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        return static_cast<int>(descriptor);
    }
}

}  // namespace

int openBeneathAtomically(int directory, std::string_view relative, int flags) noexcept {
    if (leavesTheFolder(relative)) {
        return failWith(EXDEV);
    }
    const std::string path(relative);
    return openat2Retrying(directory, path.c_str(), flags,
                           RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
}

int openWithoutLinks(const std::filesystem::path& location, int flags) noexcept {
    if (location.native().find('\0') != std::string::npos) {
        return failWith(EINVAL);
    }
    return openat2Retrying(AT_FDCWD, location.c_str(), flags,
                           RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
}

int openBeneathByWalking(int directory, std::string_view relative, int flags) noexcept {
    if (leavesTheFolder(relative)) {
        return failWith(EXDEV);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (end > start && relative.substr(start, end - start) != ".") {
            parts.emplace_back(relative.substr(start, end - start));
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return failWith(ENOENT);
    }
    FileHandle current;  // the folder reached so far; the root itself at first
    int at = directory;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return refusedComponent(at, parts[i], errno);
        }
        current = FileHandle(next);
        at = next;
    }
    const int opened = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        return errno == ELOOP ? -1 : refusedComponent(at, parts.back(), errno);
    }
    if ((flags & O_PATH) != 0) {
        // With O_PATH, O_NOFOLLOW opens a final link itself instead of refusing it.
        struct stat status {};
        if (::fstat(opened, &status) != 0 || S_ISLNK(status.st_mode)) {
            ::close(opened);
            return failWith(ELOOP);
        }
    }
    return opened;
}

RootDirectory RootDirectory::open(const std::filesystem::path& location) {
    if (location.empty() || location.native().find('\0') != std::string::npos) {
        throw SystemError(EINVAL);
    }
    FileHandle handle(::open(location.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen()) {
        throwSystemError();
    }
    return RootDirectory(std::move(handle));
}

namespace {

FileHandle openProcessFileSystemFolder(const char* location) noexcept {
    FileHandle handle(::open(location, O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Anything else mounted there could say anything.
    struct statfs fileSystem {};
    if (!handle.isOpen() || ::fstatfs(handle.descriptor(), &fileSystem) != 0 ||
        fileSystem.f_type != PROC_SUPER_MAGIC) {
        return {};
    }
    return handle;
}

}  // namespace

OpenFileLocations OpenFileLocations::open() noexcept {
    return OpenFileLocations(openProcessFileSystemFolder("/proc/self/fd"));
}

OpenFileLocations OpenFileLocations::openForThisThread() noexcept {
    return OpenFileLocations(openProcessFileSystemFolder("/proc/thread-self/fd"));
}

bool OpenFileLocations::isAt(const FileHandle& handle, std::string_view path) const noexcept {
    if (!handle_.isOpen() || !handle.isOpen() || path.empty() || path.size() >= PATH_MAX) {
        return false;
    }
    std::array<char, 16> name{};
    const auto written =
        std::to_chars(name.data(), name.data() + name.size() - 1, handle.descriptor());
    if (written.ec != std::errc()) {
        return false;
    }
    // One byte more than the path: a longer answer (" (deleted)" for a file unlinked since)
    // then shows as a different length.
    std::array<char, PATH_MAX + 1> target;
    const ssize_t length =
        ::readlinkat(handle_.descriptor(), name.data(), target.data(), path.size() + 1);
    return length == static_cast<ssize_t>(path.size()) &&
           std::memcmp(target.data(), path.data(), path.size()) == 0;
}

FileHandle RootDirectory::openBeneath(std::string_view relative, int flags) const {
    int descriptor = -1;
    if (!atomicOpeningMissing.load(std::memory_order_relaxed)) {
        descriptor = openBeneathAtomically(handle_.descriptor(), relative, flags);
        if (descriptor < 0 && errno == ENOSYS) {
            atomicOpeningMissing.store(true, std::memory_order_relaxed);
        }
    }
    if (atomicOpeningMissing.load(std::memory_order_relaxed)) {
        descriptor = openBeneathByWalking(handle_.descriptor(), relative, flags);
    }
    if (descriptor < 0) {
        throwSystemError();
    }
    return FileHandle(descriptor);
}

}  // namespace orlinde
