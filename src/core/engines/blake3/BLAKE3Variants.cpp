// The kernels behind each BLAKE3 variant; EngineSelection decides which variants may run.
#include "engines/blake3/BLAKE3Variants.h"

#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Kernels.h"

namespace orlinde {
namespace {

#if defined(ORLINDE_ACCELERATED_ENGINES)
// Each set ends in the narrower kernels so that a count that is not a multiple of the widest
// width still goes mostly through vectors. A processor with AVX-512 or AVX2 has SSE4.1 too, so
// all of them compress single blocks in SSE4.1 rows, except where chains of vector steps are
// slow: on Zen 5 one block took 130 ns that way and 74 ns in scalar registers, where on the
// processors before a 1 KiB input took a quarter less time in rows than in scalar code.
constexpr ol_b3_kernel_set withSingleBlocks(ol_b3_kernel_set set,
                                            ol_b3_compress_block_fn compressBlock) noexcept {
    set.compressBlock = compressBlock;
    return set;
}

constexpr ol_b3_kernel_set sse41Kernels = {{{&ol_b3_hash_many_sse41, 4}}, 1, nullptr};
constexpr ol_b3_kernel_set avx2Kernels = {
    {{&ol_b3_hash_many_avx2, 8}, {&ol_b3_hash_many_sse41, 4}}, 2, nullptr};
constexpr ol_b3_kernel_set avx512Kernels = {
    {{&ol_b3_hash_many_avx512, 16}, {&ol_b3_hash_many_avx2, 8}, {&ol_b3_hash_many_sse41, 4}},
    3,
    nullptr};

template <const ol_b3_kernel_set& kernels>
const ol_b3_kernel_set* forThisProcessor() noexcept {
    static constexpr ol_b3_kernel_set inRows =
        withSingleBlocks(kernels, &ol_b3_compress_block_sse41);
    static constexpr ol_b3_kernel_set inScalars =
        withSingleBlocks(kernels, &ol_b3_compress_block_portable);
    return cpuFeatures().slowVectorChains ? &inScalars : &inRows;
}
#endif

}  // namespace

const ol_b3_kernel_set* blake3Kernels(BLAKE3Variant variant) noexcept {
#if defined(ORLINDE_ACCELERATED_ENGINES)
    if (variantRuns(variant)) {
        switch (variant) {
            case BLAKE3Variant::portable:
                return nullptr;
            case BLAKE3Variant::sse41:
                return forThisProcessor<sse41Kernels>();
            case BLAKE3Variant::avx2:
                return forThisProcessor<avx2Kernels>();
            case BLAKE3Variant::avx512:
                return forThisProcessor<avx512Kernels>();
        }
    }
#else
    static_cast<void>(variant);
#endif
    return nullptr;
}

std::vector<ol_b3_compress_block_fn> blake3SingleBlockCompressions() {
    std::vector<ol_b3_compress_block_fn> compressions{&ol_b3_compress_block_portable};
#if defined(ORLINDE_ACCELERATED_ENGINES)
    if (variantRuns(BLAKE3Variant::sse41)) {
        compressions.push_back(&ol_b3_compress_block_sse41);
    }
#endif
    return compressions;
}

}  // namespace orlinde
