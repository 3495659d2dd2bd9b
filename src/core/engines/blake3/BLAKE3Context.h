#pragma once

// The native BLAKE3 context and constants, for the engine sources and their tests only: the
// rest of the program sees the context as opaque. Faster variants share these constants so
// that they cannot drift from the portable engine.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engines/DigestEngine.h"
#include "engines/blake3/BLAKE3Bridge.h"
#include "engines/blake3/BLAKE3Kernels.h"

inline constexpr std::size_t OL_B3_BLOCK_LEN = 64;
inline constexpr std::size_t OL_B3_CHUNK_LEN = 1024;
inline constexpr std::size_t OL_B3_OUT_LEN = 32;
inline constexpr std::size_t OL_B3_ROUNDS = 7;
// Enough for 2^54 chunks, that is 2^64 bytes of input.
inline constexpr std::size_t OL_B3_MAX_STACK = 54;

inline constexpr std::uint32_t OL_B3_CHUNK_START = 1;
inline constexpr std::uint32_t OL_B3_CHUNK_END = 2;
inline constexpr std::uint32_t OL_B3_PARENT = 4;
inline constexpr std::uint32_t OL_B3_ROOT = 8;

// The SHA-256 initial hash value; the key words of the unkeyed hash mode.
inline constexpr std::array<std::uint32_t, 8> OL_B3_IV = {
    0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
    0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u,
};

namespace orlinde::blake3_detail {

// Row r lists the message words round r reads: the identity, then the message permutation
// applied r times. Derived rather than typed out, so no row can carry a typo.
constexpr std::array<std::array<std::uint8_t, 16>, OL_B3_ROUNDS> makeSchedule() noexcept {
    constexpr std::array<std::uint8_t, 16> permutation = {2, 6,  3,  10, 7, 0,  4,  13,
                                                          1, 11, 12, 5,  9, 14, 15, 8};
    std::array<std::array<std::uint8_t, 16>, OL_B3_ROUNDS> rows{};
    for (std::size_t i = 0; i < 16; ++i) {
        rows[0][i] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t r = 1; r < OL_B3_ROUNDS; ++r) {
        for (std::size_t i = 0; i < 16; ++i) {
            rows[r][i] = rows[r - 1][permutation[i]];
        }
    }
    return rows;
}

}  // namespace orlinde::blake3_detail

inline constexpr std::array<std::array<std::uint8_t, 16>, OL_B3_ROUNDS> OL_B3_SCHEDULE =
    orlinde::blake3_detail::makeSchedule();

// One hashing run. Allocated zero-filled, so bytes of the block buffer past blockLength are
// always zero: a short last block needs no padding step.
struct ol_blake3_context {
    std::uint32_t chainingValue[8];  // of the current chunk; starts as the key words
    std::uint64_t chunkCounter;      // index of the current chunk
    std::uint8_t block[OL_B3_BLOCK_LEN];
    std::uint8_t blockLength;       // 0..64 bytes buffered
    std::uint8_t blocksCompressed;  // 0..15 blocks of the current chunk already compressed
    std::uint32_t chunkFlags;
    std::uint32_t keyWords[8];
    // Chaining values of completed subtrees, one per set bit of the completed chunk count.
    std::uint32_t stack[OL_B3_MAX_STACK][8];
    std::uint8_t stackLength;
    std::uint32_t flags;
    // The wide kernels of an accelerated variant; null, as allocated, for the portable engine.
    const ol_b3_kernel_set* kernels;
    bool threaded;  // whether large updates are spread over helper threads
    // At most this many threads for one, the caller's included; 0, as allocated: no limit.
    std::size_t threadLimit;
};

// Makes the context hash whole chunks with the given kernels (null: the portable loop only),
// on helper threads for large updates when threaded. Only for a context that has absorbed
// nothing yet.
void ol_b3_use_kernels(ol_blake3_context* context, const ol_b3_kernel_set* kernels,
                       bool threaded) noexcept;

// Merges the chaining value of a finished subtree into the tree and moves the chunk counter
// past it. The subtree has `chunks` chunks, a power of two that divides the chunk counter (it
// starts there), and more input follows it, so it is never the root.
void ol_b3_push_subtree(ol_blake3_context* context, std::uint32_t cv[8],
                        std::uint64_t chunks) noexcept;

// At a chunk boundary with nothing buffered: hashes as many whole chunks of the count bytes as
// leave at least one byte behind, with the context's kernels, and merges them into the tree.
// Returns the number of bytes consumed, a multiple of the chunk length.
std::size_t ol_b3_hash_whole_chunks(ol_blake3_context* context, const std::uint8_t* input,
                                    std::size_t count) noexcept;

// The same for the whole chunks of `count` bytes that source gives: each thread fetches the
// pieces it hashes into a buffer on its own stack. The first exception source throws is
// rethrown once the window it arose in is done with, and nothing of that window is merged.
std::size_t ol_b3_hash_whole_chunks_from(ol_blake3_context* context,
                                         const orlinde::ByteSource& source, std::size_t count);

// Absorbs the count bytes source gives, as ol_blake3_update would, where the context hashes on
// helper threads with a variant's kernels and is at a chunk boundary once a full chunk held
// back is closed: then returns true. Otherwise returns false and absorbs nothing.
bool ol_b3_update_from(ol_blake3_context* context, const orlinde::ByteSource& source,
                       std::size_t count);
