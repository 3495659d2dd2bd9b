// CRC-32 by folding with VPCLMULQDQ on 256-bit registers (compiled with -mavx2 -mvpclmulqdq
// -mpclmul).
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Folding.h"
#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {

std::uint32_t crc32UpdateVPCLMULAVX2(std::uint32_t crc, const std::uint8_t* data,
                                     std::size_t size) noexcept {
    if (size < 256) {
        return crc32UpdatePCLMUL(crc, data, size);
    }

    // Eight registers of 32 bytes: enough products in flight to cover the multiplier's
    // latency.
    __m256i y[8];
    y[0] = _mm256_xor_si256(load256(data),
                            _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0));
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i) {
        y[i] = load256(data + 32 * i);
    }
    data += 256;
    size -= 256;

    const __m256i by2048 = constants256(fold2048);
    for (; size >= 256; data += 256, size -= 256) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            y[i] = fold(y[i], by2048, load256(data + 32 * i));
        }
    }

    const __m256i by256 = constants256(fold256);
    __m256i folded = y[0];
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i) {
        folded = fold(folded, by256, y[i]);
    }
    for (; size >= 32; data += 32, size -= 32) {
        folded = fold(folded, by256, load256(data));
    }

    __m128i x = narrow(folded);
    if (size >= 16) {
        x = fold(x, constants128(fold128), load128(data));
        data += 16;
        size -= 16;
    }
    return crc32UpdateSliced(reduce(x), data, size);
}

}  // namespace orlinde
