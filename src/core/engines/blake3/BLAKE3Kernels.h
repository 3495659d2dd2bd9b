#pragma once

// The wide BLAKE3 kernels: each compresses several independent inputs side by side, one input
// per vector lane, and writes each input's chaining value. Whole chunks and parent blocks both
// go through them: a chunk is 16 blocks with CHUNK_START on the first and CHUNK_END on the
// last, a parent is one block with PARENT. Beside them, each variant's compression of a single
// block, for the blocks that have no neighbours to share the lanes with.
//
// Every kernel lives in a file of its own, built with the flags of its instruction set, and
// must only be called once the dispatcher has seen that the processor runs it.

#include <cstddef>
#include <cstdint>

extern "C" {

// Input i starts at input + i * stride and is `blocks` whole 64-byte blocks; its counter is
// counter + i when incrementCounter is set and counter otherwise. Every block is compressed
// with flags, the first also with startFlags, the last also with endFlags. The chaining value
// of input i goes to out[8 * i .. 8 * i + 7]. count is a multiple of the kernel's width. out
// may overlap the input only where each parent's output lands on bytes already read, as when
// parents are reduced in place.
typedef void (*ol_b3_hash_many_fn)(const std::uint8_t* input, std::size_t stride, std::size_t count,
                                   std::size_t blocks, const std::uint32_t key[8],
                                   std::uint64_t counter, bool incrementCounter,
                                   std::uint32_t flags, std::uint32_t startFlags,
                                   std::uint32_t endFlags, std::uint32_t* out);

// One block on its own: the first eight output words of the compression of block under
// chainingValue, that is the chaining value that follows it, or a root's first 32 bytes. out
// may be the chaining value.
typedef void (*ol_b3_compress_block_fn)(const std::uint32_t chainingValue[8],
                                        const std::uint32_t block[16], std::uint64_t counter,
                                        std::uint32_t blockLength, std::uint32_t flags,
                                        std::uint32_t out[8]);

// Plain C++, for the portable variant.
void ol_b3_compress_block_portable(const std::uint32_t chainingValue[8],
                                   const std::uint32_t block[16], std::uint64_t counter,
                                   std::uint32_t blockLength, std::uint32_t flags,
                                   std::uint32_t out[8]);

#if defined(ORLINDE_ACCELERATED_ENGINES)
// The state in four 128-bit rows; for every variant with SSE4.1.
void ol_b3_compress_block_sse41(const std::uint32_t chainingValue[8], const std::uint32_t block[16],
                                std::uint64_t counter, std::uint32_t blockLength,
                                std::uint32_t flags, std::uint32_t out[8]);
// 4 inputs at once.
void ol_b3_hash_many_sse41(const std::uint8_t* input, std::size_t stride, std::size_t count,
                           std::size_t blocks, const std::uint32_t key[8], std::uint64_t counter,
                           bool incrementCounter, std::uint32_t flags, std::uint32_t startFlags,
                           std::uint32_t endFlags, std::uint32_t* out);
// 8 inputs at once.
void ol_b3_hash_many_avx2(const std::uint8_t* input, std::size_t stride, std::size_t count,
                          std::size_t blocks, const std::uint32_t key[8], std::uint64_t counter,
                          bool incrementCounter, std::uint32_t flags, std::uint32_t startFlags,
                          std::uint32_t endFlags, std::uint32_t* out);
// 16 inputs at once.
void ol_b3_hash_many_avx512(const std::uint8_t* input, std::size_t stride, std::size_t count,
                            std::size_t blocks, const std::uint32_t key[8], std::uint64_t counter,
                            bool incrementCounter, std::uint32_t flags, std::uint32_t startFlags,
                            std::uint32_t endFlags, std::uint32_t* out);
#endif

}  // extern "C"

// One kernel and the number of inputs it takes at once.
struct ol_b3_kernel {
    ol_b3_hash_many_fn hashMany;
    std::size_t width;
};

// What one variant runs: its kernels, widest first, and its compression of a single block.
// That compression takes every block the kernels do not: inputs left over below the narrowest
// width, the blocks of the chunk an update ends in, the parents along the tree's right edge and
// the root.
struct ol_b3_kernel_set {
    ol_b3_kernel kernels[3];
    std::size_t kernelCount;
    ol_b3_compress_block_fn compressBlock;
};
