#include "hashing/PieceReading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "HashServiceError.h"
#include "engines/DigestEngine.h"
#include "hashing/HashService.h"
#include "hashing/ReadBuffer.h"
#include "io/FileHandle.h"
#include "io/MemoryFileSystem.h"
#include "parallel/WorkSharing.h"

namespace orlinde::HashService {
namespace {

// Copying out of the page cache is most of what a cached read costs, and one core copies at
// about half the rate the memory allows: a piece of at least two such parts that is already
// in memory is copied as several parts at once. What is not in memory is read in file order on
// the calling thread, as a disk would have it: a copy of a part that is not in memory starts
// the kernel reading at that part, and several of those at once are seeks to the device and
// undo its read-ahead, so parts are only tried while the pieces before came whole from memory.
// Once a piece was not, the next is first looked up in the page cache without reading: even a
// single non-blocking copy of data on its way from the device slows its read-ahead (a cold
// 1 GiB file took a fifth longer, the cold/ rows of orlinde_file_bench). Read-ahead keeps the
// next few MiB in the cache too, so only a piece that has the next cachedAheadForParts bytes
// of the file in the cache as well is taken to be in memory rather than on its way.
constexpr std::int64_t cachedAheadForParts = std::int64_t{32} << 20;
constexpr std::size_t smallestPart = std::size_t{1} << 20;
// Parts at once for a piece that another digest takes whole once it is copied (BLAKE3 where
// the page cache cannot be asked, on helper threads of its own: in 8 parts a hot 512 MiB file
// took 49 ms instead of 39, its threads left fewer processors)...
constexpr std::size_t copyingParts = 4;
// ...and for one whose parts are digested as they land in their cores' caches
// (DigestEngine::startRange): a hot 512 MiB CRC-32 pass took 19 ms in 8 parts, 25 in 4 (cat:
// 28).
constexpr std::size_t digestingParts = 8;
constexpr std::size_t mostParts = std::max(copyingParts, digestingParts);
constexpr std::size_t pageSize = 4096;
// What is read from the device is asked for in requests of this size, one straight after the
// other, as cat does.
constexpr std::size_t deviceRequestSize = std::size_t{1} << 20;

// Fills bytes from the file at offset, or throws fileChangedDuringRead if the file ends first.
void readExactly(const FileHandle& handle, std::span<std::uint8_t> bytes, std::int64_t offset) {
    while (!bytes.empty()) {
        const std::size_t got = handle.readAt(bytes, offset);
        if (got == 0) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        bytes = bytes.subspan(got);
        offset += static_cast<std::int64_t>(got);
    }
}

// As much of bytes as is in memory, from the start: the count filled.
std::size_t readCached(const FileHandle& handle, std::span<std::uint8_t> bytes,
                       std::int64_t offset) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::optional<std::size_t> got =
            handle.readCachedAt(bytes.subspan(filled), offset + static_cast<std::int64_t>(filled));
        if (!got) {
            break;
        }
        if (*got == 0) {
            throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
        }
        filled += *got;
    }
    return filled;
}

// Whether every page of the range is in the page cache, though some may still be on their way
// from the device; nothing when the kernel cannot tell (cachestat came with Linux 6.5).
std::optional<bool> wholeInPageCache(const FileHandle& handle, std::int64_t offset,
                                     std::size_t size) noexcept {
#if defined(__NR_cachestat) || defined(__x86_64__) || defined(__aarch64__)
#ifndef __NR_cachestat
    constexpr long cachestatCall = 451;  // the same number on every architecture that has it
#else
    constexpr long cachestatCall = __NR_cachestat;
#endif
    // The kernel's struct cachestat_range and struct cachestat.
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    } range{static_cast<std::uint64_t>(offset), size};
    struct Counts {
        std::uint64_t cached;
        std::uint64_t dirty;
        std::uint64_t writeback;
        std::uint64_t evicted;
        std::uint64_t recentlyEvicted;
    } counts{};
    if (::syscall(cachestatCall, handle.descriptor(), &range, &counts, 0) == 0) {
        static const auto cachePage = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        return counts.cached * cachePage >= size;
    }
#endif
    return std::nullopt;
}

// Cleared by tests to read as on a kernel without cachestat.
std::atomic<bool> cacheLookupsAllowed{true};

// How many parts at once a piece of this size is copied in where it is in memory; fewer than
// two: one read.
std::size_t partsPerPiece(std::size_t pieceSize, bool digestedAsRead) noexcept {
    return std::min(
        {digestedAsRead ? digestingParts : copyingParts, parallelism(), pieceSize / smallestPart});
}

// Whether the next piece is read while the one before is digested.
bool readsAhead(std::int64_t size, ReadSchedule schedule) noexcept {
    return size > static_cast<std::int64_t>(fileChunkSize) &&
           (schedule == ReadSchedule::ahead ||
            (schedule == ReadSchedule::automatic && parallelism() > 1));
}

// A part is digested in blocks this large, each right after it was read, while it is still in
// the reading core's own cache.
constexpr std::size_t partDigestBlock = std::size_t{256} << 10;

// The digests of a piece's parts, each made by the thread that read the part; the pass joins
// them onto its engine in file order.
struct PartDigests {
    std::array<std::unique_ptr<DigestEngine>, mostParts> engines;
    std::array<std::size_t, mostParts> lengths{};
    std::size_t count = 0;

    void joinOnto(DigestEngine& engine) const {
        for (std::size_t i = 0; i < count; ++i) {
            engine.joinRange(*engines[i], lengths[i]);
        }
    }
};

// Reads the pieces of one pass, one after another in file order (from any thread, never two
// at once). Given an engine whose ranges join (DigestEngine::startRange), a piece read in parts
// is digested part by part on the threads that read it.
class PieceReader {
public:
    PieceReader(const FileHandle& handle, std::int64_t size,
                const DigestEngine* joiningEngine = nullptr) noexcept
        : handle_(handle), size_(size), joiningEngine_(joiningEngine) {}

    // True when the piece was read in parts and `digests` holds their digests (its bytes then
    // never reached `piece`); false when nothing was digested.
    bool read(std::span<std::uint8_t> piece, std::int64_t offset, PartDigests& digests) {
        digests.count = 0;
        fromDevice_ = false;
        const std::size_t parts = partsFor(piece.size());
        PartDigests* const partDigests = joiningEngine_ != nullptr ? &digests : nullptr;
        if (parts < 2) {
            readFromDevice(piece, offset);
        } else if (onMemoryFileSystem()) {
            readInPartsFromMemory(piece, offset, parts, partDigests);
        } else if (lastInMemory_) {
            lastInMemory_ = readInParts(piece, offset, parts, partDigests);
        } else if (cacheLookups_) {
            if (cachedWithWhatFollows(offset, piece.size()).value_or(false)) {
                lastInMemory_ = readInParts(piece, offset, parts, partDigests);
            } else {
                readFromDevice(piece, offset);
            }
        } else {
            // What memory holds from the front, then the ordinary read, which waits on the
            // device for the rest; a piece found whole in memory brings the parts back.
            const std::size_t filled = readCached(handle_, piece, offset);
            lastInMemory_ = filled == piece.size();
            readFromDevice(piece.subspan(filled), offset + static_cast<std::int64_t>(filled));
        }
        return digests.count > 0;
    }

    // For a reader made without an engine: reads, and digests nothing.
    void read(std::span<std::uint8_t> piece, std::int64_t offset) {
        PartDigests none;
        read(piece, offset, none);
    }

    // Whether the last piece, or some of it, was read the ordinary way rather than copied
    // from memory.
    bool lastPieceFromDevice() const noexcept { return fromDevice_; }

    // Whether the piece at offset is known to be in memory: on a memory file system, or with
    // every page of it in the page cache (for a pass's first piece, the next
    // cachedAheadForParts bytes as well, which a read of the file from the device would not
    // have brought in yet).
    bool pieceInMemory(std::int64_t offset, std::size_t size) {
        if (onMemoryFileSystem()) {
            return true;
        }
        if (!cacheLookups_) {
            return false;
        }
        const std::optional<bool> whole =
            offset == 0 ? cachedWithWhatFollows(offset, size) : cached(offset, size);
        return whole.value_or(false);
    }

    // Whether the page cache lacks some of the piece at offset; false when that is not known.
    bool pieceOnDevice(std::int64_t offset, std::size_t size) {
        if (partsFor(size) < 2 || !cacheLookups_ || onMemoryFileSystem()) {
            return false;
        }
        return !cached(offset, size).value_or(true);
    }

private:
    // Parts at once for a piece of this size, digested as read when there is an engine to join.
    std::size_t partsFor(std::size_t pieceSize) const noexcept {
        return partsPerPiece(pieceSize, joiningEngine_ != nullptr);
    }

    // Whether the range is all in the page cache; nothing, and no more lookups in this pass,
    // when the kernel cannot tell.
    std::optional<bool> cached(std::int64_t offset, std::size_t size) {
        const std::optional<bool> whole = wholeInPageCache(handle_, offset, size);
        cacheLookups_ = whole.has_value();
        return whole;
    }

    // The same for the piece together with the next cachedAheadForParts bytes, which a read
    // of the file from the device would not have brought in yet.
    std::optional<bool> cachedWithWhatFollows(std::int64_t offset, std::size_t size) {
        const std::int64_t end =
            std::min(size_, offset + static_cast<std::int64_t>(size) + cachedAheadForParts);
        return cached(offset, static_cast<std::size_t>(end - offset));
    }

    // The ordinary read, in requests of deviceRequestSize.
    void readFromDevice(std::span<std::uint8_t> bytes, std::int64_t offset) {
        fromDevice_ = fromDevice_ || !bytes.empty();
        while (!bytes.empty()) {
            const std::span<std::uint8_t> request =
                bytes.first(std::min(bytes.size(), deviceRequestSize));
            readExactly(handle_, request, offset);
            bytes = bytes.subspan(request.size());
            offset += static_cast<std::int64_t>(request.size());
        }
    }

    // tmpfs and ramfs refuse non-blocking reads, yet never wait on a device.
    bool onMemoryFileSystem() {
        if (!memoryFileSystemKnown_) {
            memoryFileSystem_ = isOnMemoryFileSystem(handle_);
            memoryFileSystemKnown_ = true;
        }
        return memoryFileSystem_;
    }

    static std::span<std::uint8_t> partOf(std::span<std::uint8_t> piece, std::size_t parts,
                                          std::size_t i) {
        // Whole pages per part, so that each part's copy starts on a page of its own.
        const std::size_t partSize = piece.size() / parts / pageSize * pageSize;
        const std::size_t start = i * partSize;
        return piece.subspan(start, i + 1 == parts ? piece.size() - start : partSize);
    }

    // Prepares digests for a piece of `parts` parts.
    void startPartDigests(PartDigests* digests, std::size_t parts) {
        if (digests == nullptr) {
            return;
        }
        for (std::size_t i = 0; i < parts; ++i) {
            digests->engines[i] = joiningEngine_->startRange();
        }
        digests->count = parts;
        if (!landing_) {
            landing_.emplace(mostParts * partDigestBlock);
        }
    }

    // Where part i's blocks land when the part is digested as it is read. Nothing reads a
    // piece digested that way, so its bytes need not reach the piece: a small block used over
    // and over stays in the reading core's cache, where 8 MiB pieces are written out to memory
    // (and, in a fresh pass, first faulted in: 8 ms for two pieces on a virtual machine whose
    // host backs guest memory only when it is touched).
    std::span<std::uint8_t> landingBlock(std::size_t i) const noexcept {
        return {landing_->data() + i * partDigestBlock, partDigestBlock};
    }

    void readInPartsFromMemory(std::span<std::uint8_t> piece, std::int64_t offset,
                               std::size_t parts, PartDigests* digests) {
        startPartDigests(digests, parts);
        runInParallel(parts, [&](std::size_t i) {
            const std::span<std::uint8_t> part = partOf(piece, parts, i);
            const std::int64_t partOffset =
                offset + static_cast<std::int64_t>(part.data() - piece.data());
            if (digests == nullptr) {
                readExactly(handle_, part, partOffset);
                return;
            }
            const std::span<std::uint8_t> landing = landingBlock(i);
            for (std::size_t done = 0; done < part.size(); done += landing.size()) {
                const std::span<std::uint8_t> block =
                    landing.first(std::min(landing.size(), part.size() - done));
                readExactly(handle_, block, partOffset + static_cast<std::int64_t>(done));
                digests->engines[i]->update(block);
            }
            digests->lengths[i] = part.size();
        });
    }

    // As much of a part of partSize bytes as is in memory, from the start, each block landing
    // in `landing` and digested as it comes: the count digested.
    std::size_t readCachedDigesting(std::size_t partSize, std::int64_t offset,
                                    std::span<std::uint8_t> landing, DigestEngine& engine) const {
        std::size_t filled = 0;
        while (filled < partSize) {
            const std::span<std::uint8_t> block =
                landing.first(std::min(landing.size(), partSize - filled));
            const std::size_t got =
                readCached(handle_, block, offset + static_cast<std::int64_t>(filled));
            engine.update(block.first(got));
            filled += got;
            if (got < block.size()) {
                break;
            }
        }
        return filled;
    }

    // The rest of a part, read the ordinary way block by block through `landing` and digested.
    void readFromDeviceDigesting(std::size_t size, std::int64_t offset,
                                 std::span<std::uint8_t> landing, DigestEngine& engine) {
        for (std::size_t done = 0; done < size; done += landing.size()) {
            const std::span<std::uint8_t> block =
                landing.first(std::min(landing.size(), size - done));
            readFromDevice(block, offset + static_cast<std::int64_t>(done));
            engine.update(block);
        }
    }

    // True when every part came whole from memory.
    bool readInParts(std::span<std::uint8_t> piece, std::int64_t offset, std::size_t parts,
                     PartDigests* digests) {
        const auto part = [&](std::size_t i) { return partOf(piece, parts, i); };
        const auto partOffset = [&](std::size_t i) {
            return offset + static_cast<std::int64_t>(part(i).data() - piece.data());
        };
        startPartDigests(digests, parts);
        std::array<std::size_t, mostParts> filled{};
        runInParallel(parts, [&](std::size_t i) {
            filled[i] = digests != nullptr
                            ? readCachedDigesting(part(i).size(), partOffset(i), landingBlock(i),
                                                  *digests->engines[i])
                            : readCached(handle_, part(i), partOffset(i));
        });
        // What was not in memory, in file order on this thread, as a disk would have it.
        bool whole = true;
        for (std::size_t i = 0; i < parts; ++i) {
            whole = whole && filled[i] == part(i).size();
            const std::int64_t restOffset = partOffset(i) + static_cast<std::int64_t>(filled[i]);
            if (digests != nullptr) {
                readFromDeviceDigesting(part(i).size() - filled[i], restOffset, landingBlock(i),
                                        *digests->engines[i]);
                digests->lengths[i] = part(i).size();
            } else {
                readFromDevice(part(i).subspan(filled[i]), restOffset);
            }
        }
        return whole;
    }

    const FileHandle& handle_;
    std::int64_t size_;
    // A pass starts as if from the device: its first piece is looked up before it is read.
    bool lastInMemory_ = false;
    // Cleared when the kernel cannot look pages up.
    bool cacheLookups_ = cacheLookupsAllowed.load(std::memory_order_relaxed);
    const DigestEngine* const joiningEngine_;
    // Asked at the first piece large enough for parts. Two flags, not an optional<bool>: GCC 12
    // takes the optional's value for uninitialised where a pass is inlined into its caller.
    bool memoryFileSystemKnown_ = false;
    bool memoryFileSystem_ = false;
    bool fromDevice_ = false;
    // Made at the first piece digested in parts; one block of partDigestBlock bytes per part.
    std::optional<ReadBuffer> landing_;
};

}  // namespace

namespace {

// A piece in its slot of the buffer, and its parts' digests when it was digested as read.
struct Piece {
    std::span<std::uint8_t> bytes;
    PartDigests parts;
    bool digested = false;
};

// How the rest of a pass that comes from the device is digested: block by block on the
// thread that reads it, or, for a digest that spreads over helper threads (BLAKE3), on the
// calling thread while a reader of its own reads on. Such a digest keeps the reading thread
// from reading for as long as its helpers take, so that the device idles for each block:
// beside a reader, BLAKE3 took a cold 512 MiB file in 113 ms instead of 126 (117 instead of
// 134 with a desktop's 128 KiB of read-ahead). CRC-32 took longer that way (107 ms instead
// of 101): handing blocks over cost more than its digest. Such a digest is named by its
// engine, which the stream limits to streamDigestThreads; nullptr names any other.
using SpreadingEngine = DigestEngine*;

SpreadingEngine spreadingEngineOf(DigestEngine& engine) noexcept {
    return engine.spreadsUpdates() ? &engine : nullptr;
}

// Where the pieces of a pass lie in the file and in its buffer, and how each is read and
// handed on.
class PiecePass {
public:
    PiecePass(const FileHandle& handle, std::int64_t size, std::size_t slots,
              const PieceDigest& digest, DigestEngine* joiningEngine,
              SpreadingEngine spreadingEngine)
        : handle_(handle),
          size_(size),
          pieceSize_(static_cast<std::size_t>(std::min<std::int64_t>(size, fileChunkSize))),
          pieceCount_(static_cast<std::size_t>((size + static_cast<std::int64_t>(pieceSize_) - 1) /
                                               static_cast<std::int64_t>(pieceSize_))),
          buffer_(std::min(slots, pieceCount_) * pieceSize_),
          slots_(std::min(slots, pieceCount_)),
          reader_(handle, size, joiningEngine),
          digest_(digest),
          joiningEngine_(joiningEngine),
          spreadingEngine_(spreadingEngine) {}

    std::size_t pieceCount() const noexcept { return pieceCount_; }
    std::int64_t pieceEnd(std::size_t index) const noexcept {
        return std::min(size_, static_cast<std::int64_t>((index + 1) * pieceSize_));
    }
    std::size_t pieceSize() const noexcept { return pieceSize_; }
    PieceReader& reader() noexcept { return reader_; }
    bool digestedAsRead(std::size_t index) noexcept { return slotOf(index).digested; }

    // Reads piece `index` into its slot; only the one thread reading the pass calls this.
    void read(std::size_t index) {
        Piece& piece = slotOf(index);
        const auto offset = static_cast<std::int64_t>(index * pieceSize_);
        piece.bytes = {buffer_.data() + (index % slots_.size()) * pieceSize_,
                       static_cast<std::size_t>(pieceEnd(index) - offset)};
        piece.digested = reader_.read(piece.bytes, offset, piece.parts);
    }

    // In file order: the parts' digests join only after every piece before was digested.
    void digest(std::size_t index) {
        const Piece& piece = slotOf(index);
        if (piece.digested) {
            piece.parts.joinOnto(*joiningEngine_);
        } else {
            digest_(ByteView{piece.bytes});
        }
    }

    // Reads and digests the rest of the file, from `from` (a piece boundary), as a stream from
    // the device.
    void streamRest(std::int64_t from, const AfterPiece& afterPiece) const;

private:
    Piece& slotOf(std::size_t index) noexcept { return slots_[index % slots_.size()]; }

    const FileHandle& handle_;
    std::int64_t size_;
    std::size_t pieceSize_;
    std::size_t pieceCount_;
    ReadBuffer buffer_;
    std::vector<Piece> slots_;
    PieceReader reader_;
    const PieceDigest& digest_;
    DigestEngine* joiningEngine_;
    SpreadingEngine spreadingEngine_;
};

// Reads a piece, digests it, then reads the next.
void readSerially(PiecePass& pass, const AfterPiece& afterPiece) {
    for (std::size_t index = 0; index < pass.pieceCount(); ++index) {
        pass.read(index);
        pass.digest(index);
        afterPiece(pass.pieceEnd(index));
    }
}

// A pass streams what is left of a file from the device through one buffer of this size:
// read a block, digest it, read the next. The kernel's read-ahead keeps the device busy while
// the block is digested, as long as the copies out of the page cache land in memory that stays
// in the processor's caches: reading 1 MiB at a time into a buffer of 1-2 MiB kept pace with
// cat on a cold 512 MiB file, into 16 MiB it took a tenth longer, and for CRC-32 handing
// blocks to a digesting thread (or whole pieces, reading ahead into two) was slower and less
// even than digesting them on the reading thread (see SpreadingEngine for the digests it is
// not).
constexpr std::size_t streamBlockSize = std::size_t{2} << 20;

// Blocks of the stream a reader may have read ahead of the digest.
constexpr std::size_t streamBlocksAhead = 4;

// Threads at most that digest a block of the stream, for a digest that spreads over helpers.
// A few digest a block well before the device has delivered the next (BLAKE3: 2.5-6 GB/s per
// thread on a 15-processor virtual machine, its device 7), and every helper that takes part
// besides spends the wait for each block spinning for work, on processors the reader and the
// machine's own handling of the device then lack. A cold 512 MiB file, whole process, on a
// shared virtual machine in its busier spells: 1.14-1.19 x cat with all eleven threads the
// pass leaves, 1.05-1.08 x with four (CRC-32: 0.93-1.04 x), with 200-250 ms of processor time
// instead of 300-650; in quiet ones both took 0.96-1.04 x. Two, three or four made no
// difference that showed through the noise.
constexpr std::size_t streamDigestThreads = 4;

// A stream reports where a piece of fileChunkSize bytes, or the file, ends: as pieces would.
void reportAtPieceEnd(std::int64_t at, std::int64_t size, const AfterPiece& afterPiece) {
    if (at % static_cast<std::int64_t>(fileChunkSize) == 0 || at == size) {
        afterPiece(at);
    }
}

void streamOnReadingThread(const FileHandle& handle, std::int64_t size, const PieceDigest& digest,
                           std::int64_t from, const AfterPiece& afterPiece) {
    const ReadBuffer block(static_cast<std::size_t>(
        std::min<std::int64_t>(size - from, static_cast<std::int64_t>(streamBlockSize))));
    for (std::int64_t at = from; at < size;) {
        const std::span<std::uint8_t> bytes = block.first(static_cast<std::size_t>(
            std::min<std::int64_t>(size - at, static_cast<std::int64_t>(block.size()))));
        readExactly(handle, bytes, at);
        digest(ByteView{bytes});
        at += static_cast<std::int64_t>(bytes.size());
        reportAtPieceEnd(at, size, afterPiece);
    }
}

// The stream, read by a thread of its own into a ring of blocks and digested on this one. The
// first failure, of a read, the digest or afterPiece, stops both and reaches the caller once
// the reader has ended.
void streamBesideReader(const FileHandle& handle, std::int64_t size, const PieceDigest& digest,
                        std::int64_t from, const AfterPiece& afterPiece) {
    const auto blockSize = static_cast<std::int64_t>(streamBlockSize);
    const auto blockCount = static_cast<std::size_t>((size - from + blockSize - 1) / blockSize);
    const std::size_t slots = std::min(streamBlocksAhead, blockCount);
    const ReadBuffer ring(slots * streamBlockSize);
    const auto blockAt = [&](std::size_t index) {
        const std::int64_t at = from + static_cast<std::int64_t>(index) * blockSize;
        return std::span<std::uint8_t>{ring.data() + (index % slots) * streamBlockSize,
                                       static_cast<std::size_t>(std::min(size - at, blockSize))};
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t blocksRead = 0;      // under mutex
    std::size_t blocksDigested = 0;  // under mutex
    bool stopping = false;           // under mutex
    std::exception_ptr readFailure;  // under mutex
    const auto read = [&] {
        try {
            for (std::size_t index = 0; index < blockCount; ++index) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stopping || index < blocksDigested + slots; });
                    if (stopping) {
                        return;
                    }
                }
                readExactly(handle, blockAt(index),
                            from + static_cast<std::int64_t>(index) * blockSize);
                const std::lock_guard lock(mutex);
                blocksRead = index + 1;
                changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            readFailure = std::current_exception();
            stopping = true;
            changed.notify_all();
        }
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        // No thread to be had (a process limit, say): the same stream on this thread alone.
        streamOnReadingThread(handle, size, digest, from, afterPiece);
        return;
    }
    std::exception_ptr failure;
    try {
        for (std::size_t index = 0; index < blockCount; ++index) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || blocksRead > index; });
                if (blocksRead <= index) {
                    break;  // the read failed; its failure is rethrown below
                }
            }
            const std::span<std::uint8_t> bytes = blockAt(index);
            digest(ByteView{bytes});
            {
                const std::lock_guard lock(mutex);
                blocksDigested = index + 1;
                changed.notify_all();
            }
            reportAtPieceEnd(from + static_cast<std::int64_t>(index) * blockSize +
                                 static_cast<std::int64_t>(bytes.size()),
                             size, afterPiece);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    reader.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (readFailure) {
        std::rethrow_exception(readFailure);
    }
}

// Reads and digests the file from `from` (a piece boundary) to its end block by block,
// reporting at every piece's end.
void streamFromDevice(const FileHandle& handle, std::int64_t size, const PieceDigest& digest,
                      std::int64_t from, const AfterPiece& afterPiece,
                      SpreadingEngine spreadingEngine) {
    if (from >= size) {
        return;
    }
    if (spreadingEngine != nullptr && parallelism() > 1) {
        spreadingEngine->limitThreads(std::min(streamDigestThreads, parallelism()));
        streamBesideReader(handle, size, digest, from, afterPiece);
    } else {
        streamOnReadingThread(handle, size, digest, from, afterPiece);
    }
}

void PiecePass::streamRest(std::int64_t from, const AfterPiece& afterPiece) const {
    streamFromDevice(handle_, size_, digest_, from, afterPiece, spreadingEngine_);
}

// Reads ahead while the pieces come from memory: the next is copied (in parts, on the shared
// helpers) while this one is digested. Once a piece comes from the device, the rest of the
// pass is streamed from it; what of that rest is in memory after all is copied by this thread
// alone, which is still faster than the device the pass was waiting on.
void readAhead(PiecePass& pass, const AfterPiece& afterPiece) {
    if (pass.reader().pieceOnDevice(0, pass.pieceSize())) {
        pass.streamRest(0, afterPiece);
        return;
    }
    pass.read(0);
    std::size_t index = 0;  // read, not yet digested
    for (; index + 1 < pass.pieceCount() && !pass.reader().lastPieceFromDevice(); ++index) {
        // A piece digested as it was read leaves nothing to overlap the next read with.
        if (pass.digestedAsRead(index)) {
            pass.digest(index);
            afterPiece(pass.pieceEnd(index));
            pass.read(index + 1);
            continue;
        }
        runInParallel(2, [&](std::size_t task) {
            if (task == 0) {
                pass.digest(index);
            } else {
                pass.read(index + 1);
            }
        });
        afterPiece(pass.pieceEnd(index));
    }
    pass.digest(index);
    afterPiece(pass.pieceEnd(index));
    pass.streamRest(pass.pieceEnd(index), afterPiece);
}

// Each piece found in memory is given to an engine that fetches its own input
// (DigestEngine::updateFrom) as a source that its threads copy from, each share digested while
// it is still in that core's cache: the bytes cross memory once, where a copy into the pass's
// buffer crosses it three times (the copy reads and writes them, the digest reads them back).
// From the first piece that is not in memory, the rest is streamed from the device. False
// when the engine took nothing: its first piece is not known to be in memory, or the engine
// does not fetch.
bool fetchPiecesInEngine(const FileHandle& handle, std::int64_t size, DigestEngine& engine,
                         const AfterPiece& afterPiece) {
    // Only an engine that spreads its updates fetches: the others are spared the lookups.
    if (!engine.spreadsUpdates()) {
        return false;
    }
    PieceReader reader(handle, size);
    std::int64_t at = 0;
    const ByteSource source = [&](std::span<std::uint8_t> into, std::uint64_t offset) {
        readExactly(handle, into, at + static_cast<std::int64_t>(offset));
    };
    while (at < size) {
        const auto length =
            static_cast<std::size_t>(std::min<std::int64_t>(size - at, fileChunkSize));
        if (!reader.pieceInMemory(at, length) || !engine.updateFrom(source, length)) {
            if (at == 0) {
                return false;
            }
            streamFromDevice(
                handle, size, [&](ByteView bytes) { engine.update(bytes); }, at, afterPiece,
                spreadingEngineOf(engine));
            return true;
        }
        at += static_cast<std::int64_t>(length);
        afterPiece(at);
    }
    return true;
}

// readInPieces, with the engine whose part digests are joined, if any.
void readPiecesJoining(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                       const PieceDigest& digest, DigestEngine* joiningEngine,
                       SpreadingEngine spreadingEngine, const AfterPiece& afterPiece) {
    if (size <= 0) {
        return;
    }
    if (size <= static_cast<std::int64_t>(smallFileBufferSize)) {
        alignas(smallFileBufferAlignment) std::array<std::uint8_t, smallFileBufferSize> onStack;
        const std::span<std::uint8_t> piece{onStack.data(), static_cast<std::size_t>(size)};
        readExactly(handle, piece, 0);
        digest(piece);
        afterPiece(size);
        return;
    }
    // Reading the next piece while this one is digested makes a piece cost the slower of the
    // two instead of their sum.
    const bool ahead = readsAhead(size, schedule);
    PiecePass pass(handle, size, ahead ? 2 : 1, digest, joiningEngine, spreadingEngine);
    if (ahead) {
        readAhead(pass, afterPiece);
    } else {
        readSerially(pass, afterPiece);
    }
}

}  // namespace

void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  const PieceDigest& digest, const AfterPiece& afterPiece) {
    readPiecesJoining(handle, size, schedule, digest, nullptr, nullptr, afterPiece);
}

void allowPageCacheLookups(bool allowed) noexcept {
    cacheLookupsAllowed.store(allowed, std::memory_order_relaxed);
}

void readInPieces(const FileHandle& handle, std::int64_t size, ReadSchedule schedule,
                  DigestEngine& engine, const AfterPiece& afterPiece) {
    if (readsAhead(size, schedule) && fetchPiecesInEngine(handle, size, engine, afterPiece)) {
        return;
    }
    const bool joins =
        size > static_cast<std::int64_t>(smallFileBufferSize) && engine.startRange() != nullptr;
    // While a piece is digested, the next is copied in parts beside it. An engine that spreads
    // over helper threads (BLAKE3) keeps to the processors the parts leave, where that is at
    // least half of them: a helper that has to wait for a processor holds up its whole piece
    // (a hot 512 MiB file on 13 processors: 41 ms with 9 threads, 56 ms with all 13). With
    // fewer processors both share them all.
    const std::size_t processors = parallelism();
    const std::size_t parts = partsPerPiece(fileChunkSize, joins);
    if (readsAhead(size, schedule) && parts >= 2 && processors - parts >= processors / 2) {
        engine.limitThreads(processors - parts);
    }
    readPiecesJoining(
        handle, size, schedule, [&](ByteView piece) { engine.update(piece); },
        joins ? &engine : nullptr, spreadingEngineOf(engine), afterPiece);
}

namespace {

// What the reader and the consumers of readInPiecesToEach share, all under one mutex: a piece
// costs each consumer milliseconds, so the lock is taken rarely.
struct Ring {
    explicit Ring(std::size_t consumers) : finished(consumers, 0) {}

    std::size_t slowest() const noexcept {
        return *std::min_element(finished.begin(), finished.end());
    }

    // Ends the pass for everyone, keeping the first error.
    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(mutex);
        if (!error) {
            error = std::move(failure);
        }
        stopping = true;
        pieceRead.notify_all();
        pieceFinished.notify_all();
    }

    std::mutex mutex;
    std::condition_variable pieceRead;
    std::condition_variable pieceFinished;
    std::size_t piecesRead = 0;
    std::vector<std::size_t> finished;  // pieces each consumer is done with
    bool stopping = false;
    std::exception_ptr error;
};

}  // namespace

void readInPiecesToEach(const FileHandle& handle, std::int64_t size, std::size_t consumers,
                        const ConsumerDigest& digest, const AfterPiece& afterPiece) {
    if (size <= 0 || consumers == 0) {
        return;
    }
    const std::int64_t fullPiece = std::min<std::int64_t>(size, fileChunkSize);
    const auto pieceSize = static_cast<std::size_t>(fullPiece);
    const auto pieceCount = static_cast<std::size_t>((size + fullPiece - 1) / fullPiece);
    const std::size_t slots = std::min(ringPieces, pieceCount);
    const ReadBuffer buffer(slots * pieceSize);
    // Every piece but the last is full: a short read is completed or reported as a change.
    const auto pieceAt = [&](std::size_t index) {
        const std::int64_t start = static_cast<std::int64_t>(index) * fullPiece;
        return std::span<std::uint8_t>{buffer.data() + (index % slots) * pieceSize,
                                       static_cast<std::size_t>(std::min(size - start, fullPiece))};
    };
    const auto pieceEnd = [&](std::size_t index) {
        return std::min(size, static_cast<std::int64_t>(index + 1) * fullPiece);
    };

    Ring ring(consumers);
    std::vector<std::thread> threads;
    threads.reserve(consumers);
    const auto consume = [&](std::size_t consumer) {
        for (std::size_t index = 0; index < pieceCount; ++index) {
            {
                std::unique_lock lock(ring.mutex);
                ring.pieceRead.wait(lock, [&] { return ring.stopping || ring.piecesRead > index; });
                if (ring.stopping) {
                    return;
                }
            }
            try {
                digest(consumer, pieceAt(index));
            } catch (...) {
                ring.fail(std::current_exception());
                return;
            }
            const std::lock_guard lock(ring.mutex);
            ring.finished[consumer] = index + 1;
            ring.pieceFinished.notify_all();
        }
    };

    std::size_t reported = 0;
    // Waits until `done` says enough pieces are finished, then reports those finished so far;
    // false when the pass is stopping.
    const auto awaitFinished = [&](auto&& done) {
        std::size_t finished = 0;
        {
            std::unique_lock lock(ring.mutex);
            ring.pieceFinished.wait(lock, [&] { return ring.stopping || done(ring.slowest()); });
            if (ring.stopping) {
                return false;
            }
            finished = ring.slowest();
        }
        for (; reported < finished; ++reported) {
            afterPiece(pieceEnd(reported));
        }
        return true;
    };

    try {
        for (std::size_t consumer = 0; consumer < consumers; ++consumer) {
            threads.emplace_back(consume, consumer);
        }
    } catch (const std::system_error&) {
        // No threads to be had (a process limit, say): the same pass on this thread alone.
        ring.fail(nullptr);
        for (std::thread& thread : threads) {
            thread.join();
        }
        readInPieces(
            handle, size, ReadSchedule::serial,
            [&](ByteView piece) {
                for (std::size_t consumer = 0; consumer < consumers; ++consumer) {
                    digest(consumer, piece);
                }
            },
            afterPiece);
        return;
    }
    PieceReader reader(handle, size);
    try {
        for (std::size_t index = 0; index < pieceCount; ++index) {
            // The slot is free once every consumer is done with the piece that held it.
            if (!awaitFinished([&](std::size_t slowest) { return index < slots + slowest; })) {
                break;
            }
            const std::span<std::uint8_t> piece = pieceAt(index);
            reader.read(piece, static_cast<std::int64_t>(index) * fullPiece);
            const std::lock_guard lock(ring.mutex);
            ring.piecesRead = index + 1;
            ring.pieceRead.notify_all();
        }
        awaitFinished([&](std::size_t slowest) { return slowest == pieceCount; });
    } catch (...) {
        ring.fail(std::current_exception());
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (ring.error) {
        std::rethrow_exception(ring.error);
    }
}

}  // namespace orlinde::HashService
