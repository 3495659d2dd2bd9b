// CRC-32 by folding with VPCLMULQDQ on 256-bit registers (compiled with -mavx2 -mvpclmulqdq
// -mpclmul).
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Folding.h"
#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {
namespace {

// In this file's unnamed namespace, so foldWide over it stays internal to this file and built
// for AVX2 alone.
struct Registers {
    using Word = __m256i;

    static Word load(const std::uint8_t* p) noexcept { return load256(p); }

    static Word constants(FoldConstants k) noexcept { return constants256(k); }

    static Word fold(Word x, Word k, Word next) noexcept { return orlinde::fold(x, k, next); }

    static Word withRegister(Word first, std::uint32_t crc) noexcept {
        return _mm256_xor_si256(first,
                                _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0));
    }
};

}  // namespace

std::uint32_t crc32UpdateVPCLMULAVX2(std::uint32_t crc, const std::uint8_t* data,
                                     std::size_t size) noexcept {
    if (size < 256) {
        return crc32UpdatePCLMUL(crc, data, size);
    }

    const __m256i folded = foldWide<Registers>(crc, data, size);
    return finish(folded, data, size);
}

}  // namespace orlinde
