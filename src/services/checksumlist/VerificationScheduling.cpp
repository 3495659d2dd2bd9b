#include "checksumlist/VerificationScheduling.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <system_error>

#include "Cancellation.h"
#include "io/MemoryFileSystem.h"
#include "parallel/WorkSharing.h"

namespace orlinde::ChecksumListService {
namespace {

using Path = std::filesystem::path;

// Stacked devices (a mapping over a partition of a RAID set, a loop device over a file on
// another disk) are followed this far down; deeper is taken as unknown.
constexpr int deepestStack = 8;

// The first line of a small sysfs file, or nothing when it cannot be read.
std::optional<std::string> firstLine(const Path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

bool deviceMaySeek(const Path& sysRoot, unsigned major, unsigned minor, int depth);

// The device folder of sysfs (/sys/dev/block/M:m, a link into /sys/devices) and what lies
// beneath it.
bool deviceFolderMaySeek(const Path& sysRoot, Path folder, int depth) {
    if (depth > deepestStack) {
        return true;
    }
    std::error_code error;
    // A partition has no queue of its own: its disk, the folder above it, answers for it. The
    // kernel takes ".." after the link it has followed, so this is the disk's real folder.
    if (std::filesystem::exists(folder / "partition", error)) {
        folder /= "..";
    }
    if (const auto backing = firstLine(folder / "loop" / "backing_file")) {
        struct stat status {};
        if (::stat(backing->c_str(), &status) != 0) {
            return true;
        }
        if (::major(status.st_dev) == 0) {
            return !isOnMemoryFileSystem(*backing);
        }
        return deviceMaySeek(sysRoot, ::major(status.st_dev), ::minor(status.st_dev), depth + 1);
    }
    // A mapped or RAID device reads from the devices beneath it: any of them with heads makes
    // parallel reads seek, whatever the mapping says of itself.
    bool stacked = false;
    for (std::filesystem::directory_iterator slave(folder / "slaves", error), end;
         !error && slave != end; slave.increment(error)) {
        stacked = true;
        if (deviceFolderMaySeek(sysRoot, sysRoot / "class" / "block" / slave->path().filename(),
                                depth + 1)) {
            return true;
        }
    }
    if (stacked) {
        return false;
    }
    return firstLine(folder / "queue" / "rotational") != "0";
}

bool deviceMaySeek(const Path& sysRoot, unsigned major, unsigned minor, int depth) {
    const std::string name = std::to_string(major) + ":" + std::to_string(minor);
    return deviceFolderMaySeek(sysRoot, sysRoot / "dev" / "block" / name, depth);
}

}  // namespace

bool blockDeviceMaySeek(const Path& sysRoot, unsigned major, unsigned minor) {
    return deviceMaySeek(sysRoot, major, minor, 0);
}

bool readsMaySeekOnThisSystem(const Path& root, std::uint64_t device) {
    const auto number = static_cast<dev_t>(device);
    if (::major(number) == 0) {
        // No block device of its own: a file system in memory, or one over the network or
        // several disks, whose devices sysfs does not name here.
        return !isOnMemoryFileSystem(root);
    }
    return blockDeviceMaySeek("/sys", ::major(number), ::minor(number));
}

bool isFileInMemory(const FileHandle& file, std::int64_t size) {
    if (size <= 0) {
        return true;
    }
    // The bytes are only looked at, so each range lands in the same scratch buffer; a few
    // kilobytes that stay in the processor's cache make the copy cheap.
    constexpr std::size_t scratchSize = 16 * 1024;
    constexpr std::size_t mostRanges = 1024;  // IOV_MAX
    alignas(4096) std::array<std::uint8_t, scratchSize> scratch;
    std::array<iovec, mostRanges> ranges;
    const auto wanted = static_cast<std::uint64_t>(size);
    if (wanted > scratchSize * mostRanges) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>((wanted + scratchSize - 1) / scratchSize);
    for (std::size_t i = 0; i < count; ++i) {
        ranges[i] = {scratch.data(),
                     std::min<std::uint64_t>(scratchSize, wanted - i * scratchSize)};
    }
    while (true) {
        const ssize_t got =
            ::preadv2(file.descriptor(), ranges.data(), static_cast<int>(count), 0, RWF_NOWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN: nothing of it is in memory; a short count: only part. Any other failure is
        // the ordinary read's to report.
        return got >= 0 && static_cast<std::uint64_t>(got) == wanted;
    }
}

StorageQueries StorageQueries::ofThisSystem() {
    return {readsMaySeekOnThisSystem, isFileInMemory};
}

VerificationPlan planVerification(std::size_t requestedJobs, std::size_t groupCount,
                                  const Path& root, std::uint64_t device,
                                  const StorageQueries& queries) {
    if (requestedJobs == 1 || groupCount == 0) {
        return {};
    }
    if (requestedJobs > 1) {
        return {std::min(requestedJobs, groupCount), false};
    }
    const std::size_t processors = std::min(parallelism(), mostVerificationReaders);
    if (processors < 2 || groupCount < 2) {
        return {};
    }
    return {std::min(processors, groupCount), queries.readsMaySeek(root, device)};
}

ReadAdmission::Ticket::Ticket(Ticket&& other) noexcept
    : admission_(other.admission_), large_(other.large_), device_(other.device_) {
    other.admission_ = nullptr;
}

ReadAdmission::Ticket::~Ticket() {
    if (admission_ != nullptr) {
        admission_->release(large_, device_);
    }
}

ReadAdmission::Ticket ReadAdmission::admit(const FileHandle& file, std::int64_t size,
                                           const std::stop_token& stopToken) {
    const bool large = size > largeFileSize;
    bool device = false;
    if (readsMaySeek_) {
        if (large) {
            // Not looked at: a large file's read goes alone on such a device anyway.
            device = true;
        } else {
            const bool inMemory = queries_.isInMemory(file, size);
            device = !inMemory;
            const bool was = lastInMemory_.exchange(inMemory, std::memory_order_acq_rel);
            if (inMemory && !was && widened) {
                widened();
            }
        }
    }
    Ticket ticket;
    if (!large && !device) {
        return ticket;
    }
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stopToken,
                     [&] { return !(large && largeBusy_) && !(device && deviceBusy_); })) {
        throw CancellationError{};
    }
    largeBusy_ = largeBusy_ || large;
    deviceBusy_ = deviceBusy_ || device;
    ticket.admission_ = this;
    ticket.large_ = large;
    ticket.device_ = device;
    return ticket;
}

void ReadAdmission::release(bool large, bool device) {
    {
        const std::lock_guard lock(mutex_);
        if (large) {
            largeBusy_ = false;
        }
        if (device) {
            deviceBusy_ = false;
        }
    }
    freed_.notify_all();
}

}  // namespace orlinde::ChecksumListService
