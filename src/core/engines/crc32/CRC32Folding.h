#pragma once

// Folding by carry-less multiplication, shared by the instruction-set files of CRC-32. Only
// those files include this header, each compiled with its own target flags; the helpers sit in
// an unnamed namespace so that every file keeps its own copy, built for its own instruction
// set, and the linker never merges a wide copy into a narrow caller.
//
// A 128-bit register holds 16 message bytes as a reflected polynomial: bit k is the
// coefficient of x^(127-k). Multiplying two reflected 64-bit lanes gives the product times x,
// so every constant is x^e mod P written over 33 bits (bit i for x^(32-i)), which absorbs both
// that extra x and the 32-bit offset of the CRC.

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {
namespace {

constexpr std::uint64_t polynomial = 0x104C11DB7u;  // x^32 + ... + 1, most significant first

consteval std::uint64_t reflect33(std::uint64_t value) {
    std::uint64_t reflected = 0;
    for (int i = 0; i <= 32; ++i) {
        reflected |= ((value >> i) & 1u) << (32 - i);
    }
    return reflected;
}

// x^exponent mod P.
consteval std::uint64_t reflectedPowerOfX(unsigned exponent) {
    std::uint64_t remainder = 1;
    for (unsigned i = 0; i < exponent; ++i) {
        remainder <<= 1;
        if (((remainder >> 32) & 1u) != 0) {
            remainder ^= polynomial;
        }
    }
    return reflect33(remainder);
}

// floor(x^64 / P), the Barrett reduction's estimate of the quotient.
consteval std::uint64_t reflectedBarrettQuotient() {
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;  // degrees 0..63; x^64 itself cancels in the first step
    quotient |= std::uint64_t{1} << 32;
    remainder ^= (polynomial << 32);
    for (int degree = 63; degree >= 32; --degree) {
        if (((remainder >> degree) & 1u) != 0) {
            quotient |= std::uint64_t{1} << (degree - 32);
            remainder ^= polynomial << (degree - 32);
        }
    }
    return reflect33(quotient);
}

// Moving a 128-bit lane forward by `bits`: its low half (the higher powers) is multiplied by
// x^(bits+32), its high half by x^(bits-32).
struct FoldConstants {
    std::uint64_t low;
    std::uint64_t high;
};

consteval FoldConstants foldingBy(unsigned bits) {
    return {reflectedPowerOfX(bits + 32), reflectedPowerOfX(bits - 32)};
}

constexpr FoldConstants fold128 = foldingBy(128);
constexpr FoldConstants fold256 = foldingBy(256);
constexpr FoldConstants fold512 = foldingBy(512);
constexpr FoldConstants fold2048 = foldingBy(2048);

inline __m128i load128(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i constants128(FoldConstants k) noexcept {
    return _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
}

// x moved forward by the distance of k, added to the lane found there.
inline __m128i fold(__m128i x, __m128i k, __m128i next) noexcept {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The CRC register of a message that the folding has brought down to the 16 bytes of x: the
// low half is folded onto the high half (now x·x^64), the top 32 bits onto the rest (x·x^96,
// in the low 64 bits), then Barrett reduction gives x·x^32 mod P.
inline std::uint32_t reduce(__m128i x) noexcept {
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k = _mm_set_epi64x(static_cast<long long>(reflectedPowerOfX(64)),
                                     static_cast<long long>(reflectedPowerOfX(96)));
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_srli_si128(x, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10), _mm_srli_si128(x, 4));

    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(reflect33(polynomial)),
                                           static_cast<long long>(reflectedBarrettQuotient()));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x00);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x10);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// The bulk of a wide file: 256 bytes a pass in as many registers as that takes, then those folded
// into one, then whole registers one at a time. R supplies the register type R::Word and
// R::load, R::constants, R::fold and R::withRegister (the running CRC entered into a first
// register). Needs at least 256 bytes; leaves data and size past what it folded.
template <typename R>
typename R::Word foldWide(std::uint32_t crc, const std::uint8_t*& dataInOut,
                          std::size_t& sizeInOut) noexcept {
    using Word = typename R::Word;
    constexpr std::size_t width = sizeof(Word);
    // Enough products in flight to cover the multiplier's latency.
    constexpr std::size_t count = 256 / width;
    // Worked on as locals: a vector load may alias the referenced ones, which would keep them in
    // memory and cost the unrolled tail.
    const std::uint8_t* data = dataInOut;
    std::size_t size = sizeInOut;

    Word w[count];
    w[0] = R::withRegister(R::load(data), crc);
#pragma GCC unroll 8
    for (std::size_t i = 1; i < count; ++i) {
        w[i] = R::load(data + width * i);
    }
    data += 256;
    size -= 256;

    const Word by2048 = R::constants(fold2048);
    for (; size >= 256; data += 256, size -= 256) {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < count; ++i) {
            w[i] = R::fold(w[i], by2048, R::load(data + width * i));
        }
    }

    static_assert(width == 16 || width == 32 || width == 64);
    constexpr FoldConstants foldByWidth = width == 16 ? fold128 : (width == 32 ? fold256 : fold512);
    const Word byWidth = R::constants(foldByWidth);
    Word folded = w[0];
#pragma GCC unroll 8
    for (std::size_t i = 1; i < count; ++i) {
        folded = R::fold(folded, byWidth, w[i]);
    }
    for (; size >= width; data += width, size -= width) {
        folded = R::fold(folded, byWidth, R::load(data));
    }
    dataInOut = data;
    sizeInOut = size;
    return folded;
}

#if defined(__AVX2__) && defined(__VPCLMULQDQ__)
inline __m256i load256(const std::uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i constants256(FoldConstants k) noexcept {
    return _mm256_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low),
                             static_cast<long long>(k.high), static_cast<long long>(k.low));
}

// Both lanes of x moved forward by the distance of k.
inline __m256i fold(__m256i x, __m256i k, __m256i next) noexcept {
    const __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

// The lower lane folded onto the upper one.
inline __m128i narrow(__m256i x) noexcept {
    return fold(_mm256_castsi256_si128(x), constants128(fold128), _mm256_extracti128_si256(x, 1));
}

// The end of the wide files, once fewer than 32 bytes are left: y narrowed, one more 16-byte
// lane if there is one, then the reduction and the tables for the last bytes.
inline std::uint32_t finish(__m256i y, const std::uint8_t* data, std::size_t size) noexcept {
    __m128i x = narrow(y);
    if (size >= 16) {
        x = fold(x, constants128(fold128), load128(data));
        data += 16;
        size -= 16;
    }
    return crc32UpdateSliced(reduce(x), data, size);
}
#endif

}  // namespace
}  // namespace orlinde
