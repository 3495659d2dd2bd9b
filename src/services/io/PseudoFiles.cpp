#include "io/PseudoFiles.h"

#include <atomic>
#include <cerrno>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "Cancellation.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

// Not in every kernel's header.
constexpr std::uint32_t configfsMagic = 0x62656570;
constexpr std::uint32_t fusectlMagic = 0x65735543;

bool isKernelPseudoFileSystem(const struct statfs& fileSystem) noexcept {
    // Compared in 32 bits: the type is a signed word, and some magic numbers have the top
    // bit set.
    switch (static_cast<std::uint32_t>(fileSystem.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case configfsMagic:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case EFIVARFS_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case fusectlMagic:
        case BINFMTFS_MAGIC:
        case RDTGROUP_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// sysfs and configfs give every text attribute the size of the buffer it is made in.
bool isPageSized(std::int64_t size) noexcept {
    static const long page = ::sysconf(_SC_PAGESIZE);
    return size == 4096 || size == page;
}

// A pipe-like file is polled this long between two tests of the stop token.
constexpr int waitMilliseconds = 50;

std::atomic<const ScopedPseudoFile*> innermostScope{nullptr};

}  // namespace

bool isOnKernelFileSystem(int descriptor) noexcept {
    struct statfs fileSystem {};
    return ::fstatfs(descriptor, &fileSystem) == 0 && isKernelPseudoFileSystem(fileSystem);
}

bool sizeIsUnknown(const FileHandle& handle, const FileSnapshot& snapshot) noexcept {
    if (const ScopedPseudoFile* scope = ScopedPseudoFile::covering(snapshot.device, snapshot.inode);
        scope != nullptr && scope->onPseudoFileSystem()) {
        return true;
    }
    if (!snapshot.isRegularFile) {
        return false;
    }
    if (snapshot.fileSize == 0) {
        return true;
    }
    if (!isPageSized(snapshot.fileSize)) {
        return false;
    }
    return isOnKernelFileSystem(handle.descriptor());
}

std::size_t readWhenReady(const FileHandle& handle, std::span<std::uint8_t> buffer,
                          const std::stop_token& stopToken) {
    // Polled before it is read, so that a descriptor that would block (a pipe whose writer has
    // not written yet) is never read until it has something. A file that poll calls ready but
    // that still has nothing cannot be polled: it is then waited on by time alone.
    bool pollable = true;
    while (true) {
        throwIfCancelled(stopToken);
        pollfd wanted{handle.descriptor(), POLLIN, 0};
        const int answer =
            pollable ? ::poll(&wanted, 1, waitMilliseconds) : ::poll(nullptr, 0, waitMilliseconds);
        if (answer < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError();
        }
        if (pollable && answer == 0) {
            continue;
        }
        if (const std::optional<std::size_t> got = handle.readIfReady(buffer)) {
            return *got;
        }
        pollable = false;
    }
}

std::size_t fillWhenReady(const FileHandle& handle, std::span<std::uint8_t> buffer,
                          const std::stop_token& stopToken) {
    std::size_t gathered = 0;
    while (gathered < buffer.size()) {
        const std::size_t got = readWhenReady(handle, buffer.subspan(gathered), stopToken);
        if (got == 0) {
            break;
        }
        gathered += got;
        throwIfCancelled(stopToken);
    }
    return gathered;
}

ScopedPseudoFile::ScopedPseudoFile(const std::filesystem::path& location, std::int64_t reportedSize,
                                   FileSystem fileSystem)
    : reportedSize_(reportedSize), fileSystem_(fileSystem) {
    struct stat status {};
    if (::stat(location.c_str(), &status) != 0) {
        throwSystemError();
    }
    device_ = static_cast<std::uint64_t>(status.st_dev);
    inode_ = static_cast<std::uint64_t>(status.st_ino);
    previous_ = innermostScope.exchange(this, std::memory_order_acq_rel);
}

ScopedPseudoFile::~ScopedPseudoFile() {
    innermostScope.store(previous_, std::memory_order_release);
}

const ScopedPseudoFile* ScopedPseudoFile::covering(std::uint64_t device,
                                                   std::uint64_t inode) noexcept {
    for (const ScopedPseudoFile* scope = innermostScope.load(std::memory_order_acquire);
         scope != nullptr; scope = scope->previous_) {
        if (scope->device_ == device && scope->inode_ == inode) {
            return scope;
        }
    }
    return nullptr;
}

}  // namespace orlinde
