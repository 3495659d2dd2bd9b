#pragma once

#include <filesystem>
#include <string_view>

#include "io/FileHandle.h"

namespace orlinde {

// A folder held open by descriptor, beneath which relative paths are opened so that no
// lookup can leave it: not through "..", an absolute path, a symbolic link of any kind, nor a
// folder swapped for a link while the lookup runs. What is opened is always inside the very
// folder that was opened here, wherever its path leads by now.
class RootDirectory {
public:
    RootDirectory() = default;

    // Opens the folder at location without reading it (O_PATH). Throws SystemError, ENOTDIR
    // when location is not a folder.
    static RootDirectory open(const std::filesystem::path& location);

    bool isOpen() const noexcept { return handle_.isOpen(); }
    int descriptor() const noexcept { return handle_.descriptor(); }
    const FileHandle& handle() const noexcept { return handle_; }

    // Opens relative (components separated by "/", no "." or ".." wanted) beneath the folder
    // with the open flags given. Throws SystemError: ELOOP when any component is a symbolic
    // link, EXDEV when the path would leave the folder, or the error of the lookup.
    FileHandle openBeneath(std::string_view relative, int flags) const;

private:
    explicit RootDirectory(FileHandle handle) noexcept : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// The two ways openBeneath works, exposed so that both are tested on every kernel. Each
// returns the new descriptor, or -1 with errno set.
//
// One openat2 lookup with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
// ENOSYS where the kernel lacks openat2.
int openBeneathAtomically(int directory, std::string_view relative, int flags) noexcept;
// A walk that opens one component at a time with O_NOFOLLOW, each folder as O_PATH, for
// kernels without openat2.
int openBeneathByWalking(int directory, std::string_view relative, int flags) noexcept;

// The kernel's record of where open files are now, read from /proc/self/fd. That record
// follows every rename of a file and of each folder above it, and is the path through the
// folders themselves: it never passes through a symbolic link. One read of it shows that an
// open file is still at the path it was opened by, without looking that path up again.
class OpenFileLocations {
public:
    OpenFileLocations() = default;

    // Unavailable (isAt always false) where /proc is missing or is not the process file system.
    static OpenFileLocations open() noexcept;
    // The same record read through the calling thread's own entry (/proc/thread-self/fd),
    // for that thread only. Threads share one descriptor table, so it names the same files;
    // but each read of the process's entry takes a lock of the process's first thread, which
    // threads reading at once then wait for in turn. Unavailable as open, or on kernels
    // without that entry.
    static OpenFileLocations openForThisThread() noexcept;

    bool isAvailable() const noexcept { return handle_.isOpen(); }

    // True when the file behind handle is now at exactly the absolute path given, and has not
    // been deleted. False also whenever that cannot be read.
    bool isAt(const FileHandle& handle, std::string_view path) const noexcept;

private:
    explicit OpenFileLocations(FileHandle handle) noexcept : handle_(std::move(handle)) {}
    FileHandle handle_;  // the folder /proc/self/fd
};

// Opens a path in one openat2 lookup that refuses every symbolic link on the way (ELOOP):
// proof that the path has no link in it, in the same step that finds what it names. Returns
// the descriptor, or -1 with errno set (ENOSYS where the kernel lacks openat2).
int openWithoutLinks(const std::filesystem::path& location, int flags) noexcept;

}  // namespace orlinde
