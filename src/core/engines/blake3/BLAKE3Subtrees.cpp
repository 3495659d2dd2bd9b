// Runs of whole chunks for the accelerated variants. A run is cut into subtrees exactly where
// the BLAKE3 tree has them: each starts at a chunk counter that its size (a power of two of
// chunks) divides, so pushing their chaining values in order onto the context's stack builds
// the same tree as closing the chunks one by one. Large subtrees are hashed in pieces of
// pieceChunks chunks, small neighbouring ones together; the pieces are independent, so a large
// run spreads them over helper threads, and each subtree's pieces are then folded into one
// chaining value.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"
#include "parallel/WorkSharing.h"

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// A piece's chunk chaining values fit in a small buffer on the stack of whichever thread hashes
// it, and a piece is still large enough that claiming it costs nothing next to hashing it.
constexpr std::size_t pieceChunks = 64;
// Chaining values held per round of a run: 16 MiB of input in full pieces.
constexpr std::size_t windowSlots = 256;
// Below this many chunks (a 1 MiB update leaves 1023 after holding its last one back) a run
// stays on the calling thread: on a busy machine, waking the helpers for 256 or 512 KiB cost
// more than they saved (the blake3/updates rows of orlinde_engine_bench).
constexpr uint64_t threadedMinimumChunks = 1023;

uint32_t loadLittleEndian(const uint8_t* bytes) noexcept {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The kernel contract, for any count: the widest kernels take what they can, the set's
// single-block compression the rest.
void hashMany(const ol_b3_kernel_set& set, const uint8_t* input, std::size_t stride,
              std::size_t count, std::size_t blocks, const uint32_t key[8], uint64_t counter,
              bool incrementCounter, uint32_t flags, uint32_t startFlags, uint32_t endFlags,
              uint32_t* out) noexcept {
    std::size_t done = 0;
    for (std::size_t k = 0; k < set.kernelCount; ++k) {
        const ol_b3_kernel& kernel = set.kernels[k];
        const std::size_t take = (count - done) / kernel.width * kernel.width;
        if (take > 0) {
            kernel.hashMany(input + done * stride, stride, take, blocks, key,
                            counter + (incrementCounter ? done : 0), incrementCounter, flags,
                            startFlags, endFlags, out + 8 * done);
            done += take;
        }
    }
    // Two or three left over: the narrowest kernel on copies, its spare lanes unused, still
    // beats compressing them one at a time.
    const std::size_t left = count - done;
    const std::size_t inputBytes = blocks * OL_B3_BLOCK_LEN;
    if (set.kernelCount > 0 && left > 1 && inputBytes <= OL_B3_CHUNK_LEN) {
        const ol_b3_kernel& narrowest = set.kernels[set.kernelCount - 1];
        if (narrowest.width <= 4) {
            alignas(64) uint8_t copies[4 * OL_B3_CHUNK_LEN] = {};
            uint32_t cvs[4 * 8];
            for (std::size_t i = 0; i < left; ++i) {
                std::memcpy(copies + i * inputBytes, input + (done + i) * stride, inputBytes);
            }
            narrowest.hashMany(copies, inputBytes, narrowest.width, blocks, key,
                               counter + (incrementCounter ? done : 0), incrementCounter, flags,
                               startFlags, endFlags, cvs);
            std::memcpy(out + 8 * done, cvs, left * 8 * sizeof(uint32_t));
            done = count;
        }
    }
    for (; done < count; ++done) {
        uint32_t cv[8];
        std::memcpy(cv, key, sizeof cv);
        for (std::size_t block = 0; block < blocks; ++block) {
            const uint8_t* bytes = input + done * stride + block * OL_B3_BLOCK_LEN;
            uint32_t m[16];
            for (std::size_t i = 0; i < 16; ++i) {
                m[i] = loadLittleEndian(bytes + 4 * i);
            }
            const uint32_t blockFlags =
                flags | (block == 0 ? startFlags : 0u) | (block + 1 == blocks ? endFlags : 0u);
            set.compressBlock(cv, m, counter + (incrementCounter ? done : 0),
                              static_cast<uint32_t>(OL_B3_BLOCK_LEN), blockFlags, cv);
        }
        std::memcpy(out + 8 * done, cv, 8 * sizeof(uint32_t));
    }
}

// Folds count chaining values (a power of two, side by side in cvs) into the one of their
// subtree, in cvs[0..7]. Each level's parent blocks are simply neighbouring pairs, compressed
// in place: parent j is written over words 8j.., which its own inputs already passed.
void foldParents(const ol_b3_kernel_set& set, uint32_t* cvs, std::size_t count,
                 const uint32_t key[8], uint32_t flags) noexcept {
    for (; count > 1; count /= 2) {
        hashMany(set, reinterpret_cast<const uint8_t*>(cvs), OL_B3_BLOCK_LEN, count / 2, 1, key, 0,
                 false, flags | OL_B3_PARENT, 0, 0, cvs);
    }
}

// Chunks hashed together by one thread. Either part of a subtree larger than a piece, or a
// run of neighbouring small subtrees (the ones a run of chunks starts and ends with), which
// then share the wide kernels instead of leaving most lanes empty.
struct Piece {
    std::size_t offset;  // in bytes, from the start of its window
    uint64_t counter;
    std::size_t chunks;  // at most 2 * pieceChunks
    std::size_t firstSlot;
    std::size_t partCount;
    std::size_t parts[16];  // the sizes of the subtrees it holds, powers of two, in order
};

// Writes the chaining value of each part of the piece, whose bytes start at input, to its slot.
void hashPiece(const ol_b3_kernel_set& set, const Piece& piece, const uint8_t* input,
               const uint32_t key[8], uint32_t flags, uint32_t* slots) noexcept {
    uint32_t cvs[2 * pieceChunks * 8];
    hashMany(set, input, OL_B3_CHUNK_LEN, piece.chunks, OL_B3_CHUNK_LEN / OL_B3_BLOCK_LEN, key,
             piece.counter, true, flags, OL_B3_CHUNK_START, OL_B3_CHUNK_END, cvs);
    std::size_t offset = 0;
    for (std::size_t p = 0; p < piece.partCount; ++p) {
        foldParents(set, cvs + 8 * offset, piece.parts[p], key, flags);
        std::memcpy(slots + 8 * (piece.firstSlot + p), cvs + 8 * offset, 8 * sizeof(uint32_t));
        offset += piece.parts[p];
    }
}

struct Subtree {
    uint64_t chunks;
    std::size_t firstSlot;
    std::size_t slotCount;  // a power of two: one per piece, or one for a small subtree
};

// Where the next pieces go: consecutive subtrees from the context's chunk counter, each as
// large as its start allows, together at most windowSlots chaining values.
struct Window {
    Piece pieces[windowSlots];
    std::size_t pieceCount = 0;
    // A run of n chunks splits into at most two subtrees per bit of n.
    Subtree subtrees[2 * 64];
    std::size_t subtreeCount = 0;
    std::size_t slotCount = 0;
    uint64_t chunks = 0;

    void plan(uint64_t counter, uint64_t available) noexcept {
        while (chunks < available && subtreeCount < std::size(subtrees)) {
            const uint64_t start = counter + chunks;
            uint64_t size = std::bit_floor(available - chunks);
            if (start != 0) {
                size = std::min(size, start & (~start + 1));  // the lowest set bit
            }
            if (size < pieceChunks) {
                if (!addSmall(counter, static_cast<std::size_t>(size))) {
                    break;
                }
            } else if (!addLarge(counter, size)) {
                break;
            }
        }
    }

private:
    bool addSmall(uint64_t counter, std::size_t size) noexcept {
        if (slotCount == windowSlots) {
            return false;
        }
        Piece* last = pieceCount > 0 ? &pieces[pieceCount - 1] : nullptr;
        const bool joins = last != nullptr && last->partCount > 0 &&
                           last->parts[last->partCount - 1] < pieceChunks &&
                           last->partCount < std::size(last->parts);
        if (joins) {
            last->parts[last->partCount++] = size;
            last->chunks += size;
        } else {
            pieces[pieceCount++] = {static_cast<std::size_t>(chunks) * OL_B3_CHUNK_LEN,
                                    counter + chunks,
                                    size,
                                    slotCount,
                                    1,
                                    {size}};
        }
        subtrees[subtreeCount++] = {size, slotCount, 1};
        ++slotCount;
        chunks += size;
        return true;
    }

    bool addLarge(uint64_t counter, uint64_t size) noexcept {
        std::size_t count = static_cast<std::size_t>(size / pieceChunks);
        if (slotCount + count > windowSlots) {
            if (subtreeCount > 0) {
                return false;
            }
            // A single subtree too large for one window: its left part is a subtree too.
            count = std::bit_floor(windowSlots);
            size = static_cast<uint64_t>(count) * pieceChunks;
        }
        subtrees[subtreeCount++] = {size, slotCount, count};
        for (std::size_t i = 0; i < count; ++i) {
            const uint64_t offset = chunks + static_cast<uint64_t>(i) * pieceChunks;
            pieces[pieceCount++] = {static_cast<std::size_t>(offset) * OL_B3_CHUNK_LEN,
                                    counter + offset,
                                    pieceChunks,
                                    slotCount++,
                                    1,
                                    {pieceChunks}};
        }
        chunks += size;
        return true;
    }
};

}  // namespace

namespace {

// Where a run's bytes are: in memory at `bytes`, or fetched piece by piece from `source`.
struct RunInput {
    const uint8_t* bytes;
    const orlinde::ByteSource* source;
};

// The first exception a fetch threw; once there is one, the other pieces are skipped.
class FetchFailure {
public:
    bool happened() const noexcept { return happened_.load(std::memory_order_relaxed); }
    void keep(std::exception_ptr error) noexcept {
        const std::lock_guard lock(mutex_);
        if (!error_) {
            error_ = std::move(error);
        }
        happened_.store(true, std::memory_order_relaxed);
    }
    void rethrow() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::atomic<bool> happened_{false};
    std::mutex mutex_;
    std::exception_ptr error_;
};

// hashPiece on bytes fetched from source at offset into a buffer on this thread's stack, where
// they stay in this core's cache while they are hashed.
[[gnu::noinline]] void fetchAndHashPiece(const ol_b3_kernel_set& set, const Piece& piece,
                                         const orlinde::ByteSource& source, std::size_t offset,
                                         const uint32_t key[8], uint32_t flags, uint32_t* slots,
                                         FetchFailure& failure) noexcept {
    alignas(64) uint8_t fetched[2 * pieceChunks * OL_B3_CHUNK_LEN];
    try {
        source({fetched, piece.chunks * OL_B3_CHUNK_LEN}, offset);
    } catch (...) {
        failure.keep(std::current_exception());
        return;
    }
    hashPiece(set, piece, fetched, key, flags, slots);
}

std::size_t hashRun(ol_blake3_context* context, RunInput run, std::size_t count) {
    const ol_b3_kernel_set& set = *context->kernels;
    const uint32_t* key = context->keyWords;
    const uint32_t flags = context->flags;
    uint64_t remaining = (count - 1) / OL_B3_CHUNK_LEN;
    std::size_t consumed = 0;
    uint32_t slots[windowSlots * 8];
    while (remaining > 0) {
        Window window;
        window.plan(context->chunkCounter, remaining);

        FetchFailure failure;
        const auto hash = [&](std::size_t i) noexcept {
            const Piece& piece = window.pieces[i];
            if (run.source == nullptr) {
                hashPiece(set, piece, run.bytes + consumed + piece.offset, key, flags, slots);
                return;
            }
            if (!failure.happened()) {
                fetchAndHashPiece(set, piece, *run.source, consumed + piece.offset, key, flags,
                                  slots, failure);
            }
        };
        bool done = false;
        const std::size_t limit = context->threadLimit;
        if (context->threaded && limit != 1 && window.chunks >= threadedMinimumChunks &&
            window.pieceCount > 1 && orlinde::parallelism() > 1) {
            try {
                if (limit == 0 || limit >= window.pieceCount) {
                    orlinde::runInParallel(window.pieceCount, hash);
                } else {
                    // `limit` tasks, each taking the next piece left until none is.
                    std::atomic<std::size_t> next{0};
                    orlinde::runInParallel(limit, [&](std::size_t) noexcept {
                        for (std::size_t i = next++; i < window.pieceCount; i = next++) {
                            hash(i);
                        }
                    });
                }
                done = true;
            } catch (...) {
                // The pool could not queue the work (no memory, say): do it here.
            }
        }
        if (!done) {
            for (std::size_t i = 0; i < window.pieceCount; ++i) {
                hash(i);
            }
        }
        failure.rethrow();

        for (std::size_t s = 0; s < window.subtreeCount; ++s) {
            const Subtree& subtree = window.subtrees[s];
            uint32_t* first = slots + 8 * subtree.firstSlot;
            foldParents(set, first, subtree.slotCount, key, flags);
            ol_b3_push_subtree(context, first, subtree.chunks);
        }
        consumed += static_cast<std::size_t>(window.chunks) * OL_B3_CHUNK_LEN;
        remaining -= window.chunks;
    }
    return consumed;
}

}  // namespace

std::size_t ol_b3_hash_whole_chunks(ol_blake3_context* context, const uint8_t* input,
                                    std::size_t count) noexcept {
    // Nothing throws without a source: the pool's own failure is handled inside.
    return hashRun(context, {input, nullptr}, count);
}

std::size_t ol_b3_hash_whole_chunks_from(ol_blake3_context* context,
                                         const orlinde::ByteSource& source, std::size_t count) {
    return hashRun(context, {nullptr, &source}, count);
}
