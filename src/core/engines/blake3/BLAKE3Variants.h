#pragma once

#include <cstdint>
#include <vector>

#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Kernels.h"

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

// Each compression of a single block that a kernel set may name and that runs here: the
// scalar one, and the one in SSE4.1 rows where that runs.
std::vector<ol_b3_compress_block_fn> blake3SingleBlockCompressions();

}  // namespace orlinde
