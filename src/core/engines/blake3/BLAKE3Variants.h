#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct ol_b3_kernel_set;

namespace orlinde {

// The instruction-set variants of the BLAKE3 engine. The portable one is the reference and
// runs everywhere; the others exist only in builds with accelerated engines.
enum class BLAKE3Variant : std::uint8_t { portable, sse41, avx2, avx512 };

// Every variant, slowest first.
std::span<const BLAKE3Variant> allBLAKE3Variants() noexcept;

// "portable", "sse41", "avx2" or "avx512".
std::string_view blake3VariantName(BLAKE3Variant variant) noexcept;

// Whether this build carries the variant and this processor can run it.
bool blake3VariantRuns(BLAKE3Variant variant) noexcept;

// The fastest variant that runs here, or the portable one while portable engines are forced.
BLAKE3Variant preferredBLAKE3Variant() noexcept;

// The kernels a variant that runs here hashes with; null for the portable variant.
const ol_b3_kernel_set* blake3Kernels(BLAKE3Variant variant) noexcept;

}  // namespace orlinde
