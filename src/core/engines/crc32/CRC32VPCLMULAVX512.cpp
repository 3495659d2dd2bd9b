// CRC-32 by folding with VPCLMULQDQ on 512-bit registers (compiled with -mavx512f -mavx512vl
// -mavx512bw -mvpclmulqdq -mpclmul).
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Folding.h"
#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {
namespace {

inline __m512i load512(const std::uint8_t* p) noexcept {
    return _mm512_loadu_si512(p);
}

// The zero-masking forms throughout: GCC 12 warns about the undefined register the plain
// broadcast and extract forms start from.
inline __m512i constants512(FoldConstants k) noexcept {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, constants128(k));
}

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

}  // namespace

std::uint32_t crc32UpdateVPCLMULAVX512(std::uint32_t crc, const std::uint8_t* data,
                                       std::size_t size) noexcept {
    if (size < 256) {
        return crc32UpdateVPCLMULAVX2(crc, data, size);
    }

    __m512i z[4];
    z[0] = _mm512_xor_si512(
        load512(data),
        _mm512_inserti32x4(_mm512_setzero_si512(), _mm_cvtsi32_si128(static_cast<int>(crc)), 0));
#pragma GCC unroll 4
    for (int i = 1; i < 4; ++i) {
        z[i] = load512(data + 64 * i);
    }
    data += 256;
    size -= 256;

    const __m512i by2048 = constants512(fold2048);
    for (; size >= 256; data += 256, size -= 256) {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            z[i] = fold(z[i], by2048, load512(data + 64 * i));
        }
    }

    const __m512i by512 = constants512(fold512);
    __m512i folded = z[0];
#pragma GCC unroll 4
    for (int i = 1; i < 4; ++i) {
        folded = fold(folded, by512, z[i]);
    }
    for (; size >= 64; data += 64, size -= 64) {
        folded = fold(folded, by512, load512(data));
    }

    // Lower half onto the upper half, then as on 256-bit registers.
    __m256i y = fold(lowerHalf(folded), constants256(fold256), upperHalf(folded));
    if (size >= 32) {
        y = fold(y, constants256(fold256), load256(data));
        data += 32;
        size -= 32;
    }
    __m128i x = narrow(y);
    if (size >= 16) {
        x = fold(x, constants128(fold128), load128(data));
        data += 16;
        size -= 16;
    }
    return crc32UpdateSliced(reduce(x), data, size);
}

}  // namespace orlinde
