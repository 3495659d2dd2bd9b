#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>

#include "hashing/HashService.h"
#include "io/FileHandle.h"

// Whether the files of a checksum list are verified several at once. Reading files in
// parallel pays where it cannot make a disk seek: on a device without moving heads, or for a
// file whose data is already in memory. Elsewhere a second reader only sends the head back
// and forth, so files are read one at a time.
namespace orlinde::ChecksumListService {

// Readers beyond this add contention on the page cache and the file system more than speed.
inline constexpr std::size_t mostVerificationReaders = 8;

// How far, in groups per reader, the readers may run ahead of the group whose turn it is to be
// reported: room to go on with small files while a large one takes its time.
inline constexpr std::size_t groupsAheadPerReader = 64;

// Groups a reader takes at once where files are in memory: the run's lock is taken once for
// them, not for each small file.
inline constexpr std::size_t groupsPerTake = 8;

// A file larger than this is read by one reader at a time: its read holds two chunks, or a
// ring of them (hashing/PieceReading.h), where a smaller file's holds at most its own size.
// So the readers of a run hold at most one large file's buffers beside the small ones'.
inline constexpr std::int64_t largeFileSize = static_cast<std::int64_t>(HashService::fileChunkSize);

// What the scheduling asks of the system; tests give their own answers.
struct StorageQueries {
    // Whether reading several files at once from the file system of the root (given by its
    // canonical path and st_dev) could make a device seek.
    std::function<bool(const std::filesystem::path& root, std::uint64_t device)> readsMaySeek;
    // Whether the first `size` bytes of the open file are all in memory.
    std::function<bool(const FileHandle& file, std::int64_t size)> isInMemory;

    static StorageQueries ofThisSystem();
};

// readsMaySeek of this system: the sysfs "rotational" flag of the device's disk (a partition
// answers for its disk; a mapped or RAID device is rotational when any device beneath it is; a
// loop device answers for the file system of its backing file). A file system kept in memory
// never seeks; anything that cannot be told is taken as rotational.
bool readsMaySeekOnThisSystem(const std::filesystem::path& root, std::uint64_t device);

// The same for a block device major:minor, with sysfs mounted at sysRoot.
bool blockDeviceMaySeek(const std::filesystem::path& sysRoot, unsigned major, unsigned minor);

// isInMemory of this system: one read with RWF_NOWAIT of the whole range into a small
// scratch buffer, given again and again, returns every byte asked for.
bool isFileInMemory(const FileHandle& file, std::int64_t size);

struct VerificationPlan {
    // Threads that verify groups beside the calling thread, which reports them; none: one
    // group after another on the calling thread alone.
    std::size_t readers = 0;
    // A file not shown to be in memory is read alone, and the run widens to several readers
    // only while the files it reads are in memory.
    bool readsMaySeek = false;
};

// requestedJobs: 0 lets the device decide; 1 is one group after another; more is that many
// readers at most, whatever the device.
VerificationPlan planVerification(std::size_t requestedJobs, std::size_t groupCount,
                                  const std::filesystem::path& root, std::uint64_t device,
                                  const StorageQueries& queries);

// Admission of the reads of one run's readers: one large file at a time, and where reads may
// seek, one file not in memory at a time.
class ReadAdmission {
public:
    ReadAdmission(bool readsMaySeek, const StorageQueries& queries)
        : readsMaySeek_(readsMaySeek), queries_(queries) {}

    // Lets the next reader in when it ends.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();

    private:
        friend class ReadAdmission;
        ReadAdmission* admission_ = nullptr;
        bool large_ = false;
        bool device_ = false;
    };

    // Waits until the open file of `size` bytes may be read. Throws CancellationError.
    Ticket admit(const FileHandle& file, std::int64_t size, const std::stop_token& stopToken);

    // Whether the latest file looked at was in memory, so that other groups may be verified
    // beside it. Always true where reads cannot seek.
    bool lastWasInMemory() const noexcept {
        return !readsMaySeek_ || lastInMemory_.load(std::memory_order_acquire);
    }

    // Called, without any lock of the admission held, when lastWasInMemory became true.
    std::function<void()> widened;

private:
    void release(bool large, bool device);

    const bool readsMaySeek_;
    const StorageQueries& queries_;
    std::atomic<bool> lastInMemory_{false};
    std::mutex mutex_;
    std::condition_variable_any freed_;
    bool largeBusy_ = false;   // under mutex_
    bool deviceBusy_ = false;  // under mutex_
};

}  // namespace orlinde::ChecksumListService
