#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

#include "io/FileHandle.h"
#include "io/FileSnapshot.h"

// Files whose size the kernel does not know: those of procfs, sysfs and the other kernel
// pseudo file systems, which make their content when they are read. Their status says 0 bytes
// (procfs) or one page (sysfs) whatever they hold, so they are read to their end, as sha256sum
// reads every file, instead of up to their size.
namespace orlinde {

// Whether the file open on handle, whose snapshot at opening is given, is read to its end
// rather than up to its size. The rule:
// - a file whose status says 0 bytes, on any file system: reading it finds whether it holds
//   anything (an ordinary empty file costs one read that ends at once; one that grew while it
//   was read still fails the snapshot taken after the read);
// - a file whose status says exactly one page (4096 bytes, or the system's page size), when
//   fstatfs names a kernel pseudo file system (proc, sysfs, debugfs, tracefs, securityfs,
//   configfs, cgroup, cgroup2, efivarfs, bpf, pstore, selinuxfs, smackfs, fusectl, binfmt_misc,
//   resctrl); a page-sized file elsewhere is an ordinary one;
// - any other size is taken as the file's length without a further system call, so ordinary
//   files cost nothing more.
// Only regular files qualify (a test's ScopedPseudoFile may make another look like one).
bool sizeIsUnknown(const FileHandle& handle, const FileSnapshot& snapshot) noexcept;

// Whether the open file lies on one of the kernel's pseudo file systems (procfs, sysfs and
// their kin, as sizeIsUnknown lists them): their files look regular, but take no list, and no
// temporary folder can be made beside them.
bool isOnKernelFileSystem(int descriptor) noexcept;

// One read from the current position of a file read to its end, or of a stream. A descriptor
// that has nothing yet (a pipe-like pseudo file such as /proc/kmsg, a FIFO whose writer has not
// written) is waited on in short polls that test the stop token in between, so the call never
// spins and never blocks for good, also on a descriptor in blocking mode. Returns 0 at the end
// of the file. Throws SystemError and CancellationError.
std::size_t readWhenReady(const FileHandle& handle, std::span<std::uint8_t> buffer,
                          const std::stop_token& stopToken);

// Fills the buffer through readWhenReady unless the end of the file comes first; returns the
// bytes gathered, so a short count means end of file.
std::size_t fillWhenReady(const FileHandle& handle, std::span<std::uint8_t> buffer,
                          const std::stop_token& stopToken);

// For tests: while it lives, the file a path names looks as a pseudo file looks to the reader.
// Every snapshot of it shows a regular file of `reportedSize` bytes whatever it holds (a FIFO
// thus stands in for a pipe-like pseudo file), and, with FileSystem::pseudo, it counts as lying
// on a kernel pseudo file system. Scopes nest; they are made and ended while no file is read.
class ScopedPseudoFile {
public:
    enum class FileSystem { pseudo, ordinary };

    // Throws SystemError when the path cannot be examined.
    ScopedPseudoFile(const std::filesystem::path& location, std::int64_t reportedSize,
                     FileSystem fileSystem = FileSystem::pseudo);
    ~ScopedPseudoFile();

    ScopedPseudoFile(const ScopedPseudoFile&) = delete;
    ScopedPseudoFile& operator=(const ScopedPseudoFile&) = delete;

    // The innermost scope that covers the file of this device and inode, or none.
    static const ScopedPseudoFile* covering(std::uint64_t device, std::uint64_t inode) noexcept;

    std::int64_t reportedSize() const noexcept { return reportedSize_; }
    bool onPseudoFileSystem() const noexcept { return fileSystem_ == FileSystem::pseudo; }

private:
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::int64_t reportedSize_ = 0;
    FileSystem fileSystem_;
    const ScopedPseudoFile* previous_ = nullptr;
};

}  // namespace orlinde
