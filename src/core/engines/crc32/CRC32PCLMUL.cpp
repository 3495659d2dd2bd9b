// CRC-32 by folding with PCLMULQDQ on 128-bit registers (compiled with -msse4.1 -mpclmul).
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Folding.h"
#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {

std::uint32_t crc32UpdatePCLMUL(std::uint32_t crc, const std::uint8_t* data,
                                std::size_t size) noexcept {
    // Four independent lanes keep the multiplier busy; below that the tables are as quick.
    if (size < 64) {
        return crc32UpdateSliced(crc, data, size);
    }

    // The running register enters as an exclusive-or into the first four message bytes.
    __m128i x0 = _mm_xor_si128(load128(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load128(data + 16);
    __m128i x2 = load128(data + 32);
    __m128i x3 = load128(data + 48);
    data += 64;
    size -= 64;

    const __m128i by512 = constants128(fold512);
    for (; size >= 64; data += 64, size -= 64) {
        x0 = fold(x0, by512, load128(data));
        x1 = fold(x1, by512, load128(data + 16));
        x2 = fold(x2, by512, load128(data + 32));
        x3 = fold(x3, by512, load128(data + 48));
    }

    const __m128i by128 = constants128(fold128);
    __m128i x = fold(x0, by128, x1);
    x = fold(x, by128, x2);
    x = fold(x, by128, x3);
    for (; size >= 16; data += 16, size -= 16) {
        x = fold(x, by128, load128(data));
    }
    return crc32UpdateSliced(reduce(x), data, size);
}

}  // namespace orlinde
