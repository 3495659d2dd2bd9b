// The kernels behind each BLAKE3 variant; EngineSelection decides which variants may run.
#include "engines/blake3/BLAKE3Variants.h"

#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Kernels.h"

namespace orlinde {
namespace {

#if defined(ORLINDE_ACCELERATED_ENGINES)
// Each set ends in the narrower kernels so that a count that is not a multiple of the widest
// width still goes mostly through vectors. A processor with AVX-512 or AVX2 has SSE4.1 too, so
// all of them compress single blocks in SSE4.1 rows.
constexpr ol_b3_kernel_set sse41Kernels = {
    {{&ol_b3_hash_many_sse41, 4}}, 1, &ol_b3_compress_block_sse41};
constexpr ol_b3_kernel_set avx2Kernels = {
    {{&ol_b3_hash_many_avx2, 8}, {&ol_b3_hash_many_sse41, 4}}, 2, &ol_b3_compress_block_sse41};
constexpr ol_b3_kernel_set avx512Kernels = {
    {{&ol_b3_hash_many_avx512, 16}, {&ol_b3_hash_many_avx2, 8}, {&ol_b3_hash_many_sse41, 4}},
    3,
    &ol_b3_compress_block_sse41};
#endif

}  // namespace

const ol_b3_kernel_set* blake3Kernels(BLAKE3Variant variant) noexcept {
#if defined(ORLINDE_ACCELERATED_ENGINES)
    if (variantRuns(variant)) {
        switch (variant) {
            case BLAKE3Variant::portable:
                return nullptr;
            case BLAKE3Variant::sse41:
                return &sse41Kernels;
            case BLAKE3Variant::avx2:
                return &avx2Kernels;
            case BLAKE3Variant::avx512:
                return &avx512Kernels;
        }
    }
#else
    static_cast<void>(variant);
#endif
    return nullptr;
}

}  // namespace orlinde
