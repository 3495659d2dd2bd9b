// The portable BLAKE3 engine: plain C++ with no intrinsics, the reference that faster variants
// are checked against. A context given wide kernels hands runs of whole chunks to them and
// every other block to the kernel set's single-block compression. Whole blocks are compressed
// straight from the caller's memory; only the last block of a chunk is copied, because it cannot be
// compressed until we know whether more input follows.
#include "engines/blake3/BLAKE3Bridge.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string.h>  // explicit_bzero

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Rounds.h"

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

inline uint32_t loadLittleEndian(const uint8_t* bytes) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    } else {
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
}

inline void storeLittleEndian(uint32_t word, uint8_t* bytes) noexcept {
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    bytes[2] = static_cast<uint8_t>(word >> 16);
    bytes[3] = static_cast<uint8_t>(word >> 24);
}

inline void loadBlock(const uint8_t* bytes, uint32_t words[16]) noexcept {
    for (std::size_t i = 0; i < 16; ++i) {
        words[i] = loadLittleEndian(bytes + 4 * i);
    }
}

// Plain words: the reference the vector lanes of the wide kernels are checked against.
struct Words {
    using Word = uint32_t;

    static Word add(Word a, Word b) noexcept { return a + b; }

    static Word exclusiveOr(Word a, Word b) noexcept { return a ^ b; }

    static Word rotateRight16(Word x) noexcept { return std::rotr(x, 16); }

    static Word rotateRight12(Word x) noexcept { return std::rotr(x, 12); }

    static Word rotateRight8(Word x) noexcept { return std::rotr(x, 8); }

    static Word rotateRight7(Word x) noexcept { return std::rotr(x, 7); }
};

// The state after the seven rounds, before the final feed-forward.
inline void permuteState(const uint32_t cv[8], const uint32_t (&m)[16], uint64_t counter,
                         uint32_t blockLength, uint32_t flags, uint32_t (&v)[16]) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        v[i] = cv[i];
    }
    v[8] = OL_B3_IV[0];
    v[9] = OL_B3_IV[1];
    v[10] = OL_B3_IV[2];
    v[11] = OL_B3_IV[3];
    v[12] = static_cast<uint32_t>(counter);
    v[13] = static_cast<uint32_t>(counter >> 32);
    v[14] = blockLength;
    v[15] = flags;
    orlinde::blake3_detail::allRounds<Words>(v, m);
}

// The first eight output words, which is all that chaining needs. out may alias cv.
inline void compressToChainingValue(const uint32_t cv[8], const uint32_t (&m)[16], uint64_t counter,
                                    uint32_t blockLength, uint32_t flags,
                                    uint32_t out[8]) noexcept {
    uint32_t v[16];
    permuteState(cv, m, counter, blockLength, flags, v);
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = v[i] ^ v[i + 8];
    }
}

// With the variant's own single-block compression when it has kernels, else inline here.
inline void compressBlock(const ol_blake3_context* context, const uint32_t cv[8],
                          const uint32_t (&m)[16], uint64_t counter, uint32_t blockLength,
                          uint32_t flags, uint32_t out[8]) noexcept {
    if (context->kernels != nullptr) {
        context->kernels->compressBlock(cv, m, counter, blockLength, flags, out);
    } else {
        compressToChainingValue(cv, m, counter, blockLength, flags, out);
    }
}

inline void compressBytes(ol_blake3_context* context, const uint8_t* bytes, uint32_t flags,
                          uint32_t out[8]) noexcept {
    uint32_t m[16];
    loadBlock(bytes, m);
    compressBlock(context, context->chainingValue, m, context->chunkCounter,
                  static_cast<uint32_t>(OL_B3_BLOCK_LEN), flags, out);
}

inline uint32_t startFlag(const ol_blake3_context* context) noexcept {
    return context->blocksCompressed == 0 ? OL_B3_CHUNK_START : 0u;
}

inline std::size_t chunkLength(const ol_blake3_context* context) noexcept {
    return context->blockLength + OL_B3_BLOCK_LEN * context->blocksCompressed;
}

// A full block that is known not to be the last of its chunk.
inline void compressInnerBlock(ol_blake3_context* context, const uint8_t* bytes) noexcept {
    compressBytes(context, bytes, context->chunkFlags | startFlag(context), context->chainingValue);
    ++context->blocksCompressed;
}

inline void formParentBlock(const uint32_t left[8], const uint32_t right[8],
                            uint32_t (&m)[16]) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        m[i] = left[i];
        m[i + 8] = right[i];
    }
}

// Called only once more input has arrived, so the held-back block is the chunk's last.
void closeChunk(ol_blake3_context* context) noexcept {
    uint32_t cv[8];
    compressBytes(context, context->block,
                  context->chunkFlags | OL_B3_CHUNK_END | startFlag(context), cv);
    ol_b3_push_subtree(context, cv, 1);
    std::memcpy(context->chainingValue, context->keyWords, sizeof context->chainingValue);
    std::memset(context->block, 0, sizeof context->block);
    context->blockLength = 0;
    context->blocksCompressed = 0;
    context->chunkFlags = context->flags;
}

}  // namespace

// After n chunks the stack holds one subtree per set bit of n, so, counting in units of the new
// subtree's size, each trailing zero bit of the new count is one merge with the stack top.
void ol_b3_push_subtree(ol_blake3_context* context, uint32_t cv[8], uint64_t chunks) noexcept {
    uint64_t total = context->chunkCounter / chunks + 1;
    while ((total & 1u) == 0 && context->stackLength > 0) {
        --context->stackLength;
        uint32_t m[16];
        formParentBlock(context->stack[context->stackLength], cv, m);
        compressBlock(context, context->keyWords, m, 0, static_cast<uint32_t>(OL_B3_BLOCK_LEN),
                      context->flags | OL_B3_PARENT, cv);
        total >>= 1;
    }
    if (context->stackLength < OL_B3_MAX_STACK) {
        std::memcpy(context->stack[context->stackLength], cv, sizeof context->stack[0]);
        ++context->stackLength;
    }
    context->chunkCounter += chunks;
}

void ol_b3_use_kernels(ol_blake3_context* context, const ol_b3_kernel_set* kernels,
                       bool threaded) noexcept {
    context->kernels = kernels;
    context->threaded = threaded;
}

bool ol_b3_update_from(ol_blake3_context* context, const orlinde::ByteSource& source,
                       std::size_t count) {
    if (context == nullptr || context->kernels == nullptr || !context->threaded ||
        context->threadLimit == 1 || count <= OL_B3_CHUNK_LEN) {
        return false;
    }
    // More input follows, so a full chunk held back is not the last: closing it now is what
    // the ordinary update would do first.
    if (chunkLength(context) == OL_B3_CHUNK_LEN) {
        closeChunk(context);
    }
    if (chunkLength(context) != 0) {
        return false;
    }
    const std::size_t consumed = ol_b3_hash_whole_chunks_from(context, source, count);
    // The chunk or less left over, which may be the last, the ordinary way.
    alignas(64) std::uint8_t rest[OL_B3_CHUNK_LEN];
    const std::size_t left = count - consumed;
    source({rest, left}, consumed);
    ol_blake3_update(context, rest, left);
    return true;
}

extern "C" {

ol_blake3_context* ol_blake3_create(void) {
    // calloc, not new: the zero fill is part of the state, and the allocation tests wrap it.
    auto* context = static_cast<ol_blake3_context*>(std::calloc(1, sizeof(ol_blake3_context)));
    if (context == nullptr) {
        return nullptr;
    }
    std::memcpy(context->keyWords, OL_B3_IV.data(), sizeof context->keyWords);
    std::memcpy(context->chainingValue, OL_B3_IV.data(), sizeof context->chainingValue);
    return context;
}

void ol_blake3_update(ol_blake3_context* context, const void* bytes, size_t count) {
    if (context == nullptr || bytes == nullptr || count == 0) {
        return;
    }
    const auto* input = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (chunkLength(context) == OL_B3_CHUNK_LEN) {
            closeChunk(context);
        }
        // At a chunk boundary, the accelerated variants take every whole chunk but the last.
        if (context->kernels != nullptr && chunkLength(context) == 0 && count > OL_B3_CHUNK_LEN) {
            const std::size_t consumed = ol_b3_hash_whole_chunks(context, input, count);
            input += consumed;
            count -= consumed;
        }
        std::size_t take = std::min(count, OL_B3_CHUNK_LEN - chunkLength(context));
        count -= take;

        if (context->blockLength > 0) {
            const std::size_t fill = std::min(OL_B3_BLOCK_LEN - context->blockLength, take);
            std::memcpy(context->block + context->blockLength, input, fill);
            context->blockLength = static_cast<uint8_t>(context->blockLength + fill);
            input += fill;
            take -= fill;
            if (context->blockLength == OL_B3_BLOCK_LEN && take > 0) {
                compressInnerBlock(context, context->block);
                std::memset(context->block, 0, sizeof context->block);
                context->blockLength = 0;
            }
        }
        // Strictly more than a block: the chunk's last block stays behind.
        while (take > OL_B3_BLOCK_LEN) {
            compressInnerBlock(context, input);
            input += OL_B3_BLOCK_LEN;
            take -= OL_B3_BLOCK_LEN;
        }
        if (take > 0) {
            std::memcpy(context->block, input, take);
            context->blockLength = static_cast<uint8_t>(take);
            input += take;
        }
    }
}

void ol_blake3_finalize(const ol_blake3_context* context, uint8_t* out) {
    if (out == nullptr) {
        return;
    }
    if (context == nullptr) {
        std::memset(out, 0, OL_B3_OUT_LEN);
        return;
    }
    uint32_t m[16];
    loadBlock(context->block, m);
    const uint32_t chunkFlags = context->chunkFlags | OL_B3_CHUNK_END | startFlag(context);
    uint32_t result[8];
    if (context->stackLength == 0) {
        compressBlock(context, context->chainingValue, m, context->chunkCounter,
                      context->blockLength, chunkFlags | OL_B3_ROOT, result);
    } else {
        compressBlock(context, context->chainingValue, m, context->chunkCounter,
                      context->blockLength, chunkFlags, result);
        // Fold the stack from the top down; the bottom entry's parent is the root.
        for (std::size_t i = context->stackLength; i-- > 0;) {
            formParentBlock(context->stack[i], result, m);
            const uint32_t parentFlags = context->flags | OL_B3_PARENT | (i == 0 ? OL_B3_ROOT : 0u);
            compressBlock(context, context->keyWords, m, 0, static_cast<uint32_t>(OL_B3_BLOCK_LEN),
                          parentFlags, result);
        }
    }
    for (std::size_t i = 0; i < 8; ++i) {
        storeLittleEndian(result[i], out + 4 * i);
    }
}

void ol_blake3_destroy(ol_blake3_context* context) {
    if (context == nullptr) {
        return;
    }
    // The context holds state derived from the input; explicit_bzero is never optimised away.
    explicit_bzero(context, sizeof(ol_blake3_context));
    std::free(context);
}

void ol_b3_compress(const uint32_t chainingValue[8], const uint32_t block[16], uint64_t counter,
                    uint32_t blockLength, uint32_t flags, uint32_t out[16]) {
    uint32_t m[16];
    std::memcpy(m, block, sizeof m);
    uint32_t v[16];
    permuteState(chainingValue, m, counter, blockLength, flags, v);
    // Upper half first, so that out may alias the chaining value.
    for (std::size_t i = 0; i < 8; ++i) {
        out[i + 8] = v[i + 8] ^ chainingValue[i];
    }
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = v[i] ^ v[i + 8];
    }
}

void ol_b3_compress_block_portable(const uint32_t chainingValue[8], const uint32_t block[16],
                                   uint64_t counter, uint32_t blockLength, uint32_t flags,
                                   uint32_t out[8]) {
    uint32_t m[16];
    std::memcpy(m, block, sizeof m);
    compressToChainingValue(chainingValue, m, counter, blockLength, flags, out);
}

}  // extern "C"
