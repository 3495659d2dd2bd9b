#pragma once

#include <cstdint>

#include "engines/EngineSelection.h"

struct ol_b3_kernel_set;

namespace orlinde {

// The instruction-set variants of the BLAKE3 engine, slowest first. The portable one is the
// reference and runs everywhere; the others exist only in builds with accelerated engines.
// Their names and requirements are in EngineSelection.
enum class BLAKE3Variant : std::uint8_t { portable, sse41, avx2, avx512 };

template <>
struct VariantEngineOf<BLAKE3Variant> {
    static constexpr VariantEngine engine = VariantEngine::blake3;
};

// The kernels a variant that runs here hashes with; null for the portable variant and for
// one that does not run here.
const ol_b3_kernel_set* blake3Kernels(BLAKE3Variant variant) noexcept;

}  // namespace orlinde
