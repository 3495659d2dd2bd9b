// CRC-32 by folding with VPCLMULQDQ on 512-bit registers (compiled with -mavx512f -mavx512vl
// -mavx512bw -mvpclmulqdq -mpclmul).
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Folding.h"
#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {
namespace {

// The zero-masking forms throughout this file: GCC 12 warns about the undefined register the
// plain broadcast and extract forms start from.
inline __m256i lowerHalf(__m512i x) noexcept {
    return _mm512_maskz_extracti64x4_epi64(0xF, x, 0);
}

inline __m256i upperHalf(__m512i x) noexcept {
    return _mm512_maskz_extracti64x4_epi64(0xF, x, 1);
}

// All four lanes of x moved forward by the distance of k; one three-way exclusive-or.
inline __m512i fold(__m512i x, __m512i k, __m512i next) noexcept {
    const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96);
}

// In this file's unnamed namespace, so foldWide over it stays internal to this file and built
// for AVX-512 alone.
struct Registers {
    using Word = __m512i;

    static Word load(const std::uint8_t* p) noexcept { return _mm512_loadu_si512(p); }

    static Word constants(FoldConstants k) noexcept {
        return _mm512_maskz_broadcast_i32x4(0xFFFF, constants128(k));
    }

    static Word fold(Word x, Word k, Word next) noexcept { return orlinde::fold(x, k, next); }

    static Word withRegister(Word first, std::uint32_t crc) noexcept {
        return _mm512_xor_si512(first,
                                _mm512_inserti32x4(_mm512_setzero_si512(),
                                                   _mm_cvtsi32_si128(static_cast<int>(crc)), 0));
    }
};

}  // namespace

std::uint32_t crc32UpdateVPCLMULAVX512(std::uint32_t crc, const std::uint8_t* data,
                                       std::size_t size) noexcept {
    if (size < 256) {
        return crc32UpdateVPCLMULAVX2(crc, data, size);
    }

    const __m512i folded = foldWide<Registers>(crc, data, size);
    // Lower half onto the upper half, then as on 256-bit registers.
    __m256i y = fold(lowerHalf(folded), constants256(fold256), upperHalf(folded));
    if (size >= 32) {
        y = fold(y, constants256(fold256), load256(data));
        data += 32;
        size -= 32;
    }
    return finish(y, data, size);
}

}  // namespace orlinde
