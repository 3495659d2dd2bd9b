// The one place that decides which BLAKE3 kernels may run, from what the processor offers.
#include "engines/blake3/BLAKE3Variants.h"

#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Kernels.h"

namespace orlinde {
namespace {

constexpr BLAKE3Variant variants[] = {BLAKE3Variant::portable, BLAKE3Variant::sse41,
                                      BLAKE3Variant::avx2, BLAKE3Variant::avx512};

#if defined(ORLINDE_ACCELERATED_ENGINES)
// Each set ends in the narrower kernels so that a count that is not a multiple of the widest
// width still goes mostly through vectors. A processor with AVX-512 or AVX2 has SSE4.1 too.
constexpr ol_b3_kernel_set sse41Kernels = {{{&ol_b3_hash_many_sse41, 4}}, 1};
constexpr ol_b3_kernel_set avx2Kernels = {{{&ol_b3_hash_many_avx2, 8}, {&ol_b3_hash_many_sse41, 4}},
                                          2};
constexpr ol_b3_kernel_set avx512Kernels = {
    {{&ol_b3_hash_many_avx512, 16}, {&ol_b3_hash_many_avx2, 8}, {&ol_b3_hash_many_sse41, 4}}, 3};
#endif

}  // namespace

std::span<const BLAKE3Variant> allBLAKE3Variants() noexcept {
    return variants;
}

std::string_view blake3VariantName(BLAKE3Variant variant) noexcept {
    switch (variant) {
        case BLAKE3Variant::portable:
            return "portable";
        case BLAKE3Variant::sse41:
            return "sse41";
        case BLAKE3Variant::avx2:
            return "avx2";
        case BLAKE3Variant::avx512:
            return "avx512";
    }
    return "portable";
}

bool blake3VariantRuns(BLAKE3Variant variant) noexcept {
    if (variant == BLAKE3Variant::portable) {
        return true;
    }
    if (!acceleratedEnginesBuilt()) {
        return false;
    }
    const CPUFeatures& features = cpuFeatures();
    switch (variant) {
        case BLAKE3Variant::portable:
            return true;
        case BLAKE3Variant::sse41:
            return features.sse41;
        case BLAKE3Variant::avx2:
            return features.avx2 && features.sse41;
        case BLAKE3Variant::avx512:
            return features.avx512 && features.avx2 && features.sse41;
    }
    return false;
}

BLAKE3Variant preferredBLAKE3Variant() noexcept {
    if (portableEnginesForced()) {
        return BLAKE3Variant::portable;
    }
    for (auto it = std::rbegin(variants); it != std::rend(variants); ++it) {
        if (blake3VariantRuns(*it)) {
            return *it;
        }
    }
    return BLAKE3Variant::portable;
}

const ol_b3_kernel_set* blake3Kernels(BLAKE3Variant variant) noexcept {
#if defined(ORLINDE_ACCELERATED_ENGINES)
    if (blake3VariantRuns(variant)) {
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
