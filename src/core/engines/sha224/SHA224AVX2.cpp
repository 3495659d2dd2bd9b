// The SHA-224 compression for processors without the SHA extensions (compiled with -mavx2
// -mbmi2). The message schedule of two blocks is worked out at once, one block in each
// 128-bit half of the AVX2 registers, while the first block's rounds run on the integer
// units; the second block's rounds then only read the words already scheduled. The rounds
// rotate with rorx, which leaves its source intact and so saves a copy per rotation.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "engines/sha224/SHA224Kernels.h"

namespace orlinde {
namespace {

// Sixteen message words of each block at [first] and [second]: four per register, those of
// the first block in the low half.
inline __m256i loadWords(const std::uint8_t* first, const std::uint8_t* second) noexcept {
    // The words are big-endian.
    const __m256i byteSwap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                              3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
    return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1),
                               byteSwap);
}

// FIPS 180-4 (4.6) and (4.7) on every word; AVX2 has no rotation, so two shifts make one.
inline __m256i smallSigma0(__m256i x) noexcept {
    const __m256i rotations =
        _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25)),
                         _mm256_xor_si256(_mm256_srli_epi32(x, 18), _mm256_slli_epi32(x, 14)));
    return _mm256_xor_si256(rotations, _mm256_srli_epi32(x, 3));
}

inline __m256i smallSigma1(__m256i x) noexcept {
    const __m256i rotations =
        _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi32(x, 17), _mm256_slli_epi32(x, 15)),
                         _mm256_xor_si256(_mm256_srli_epi32(x, 19), _mm256_slli_epi32(x, 13)));
    return _mm256_xor_si256(rotations, _mm256_srli_epi32(x, 10));
}

// W[t..t+3] of both blocks from W[t-16..t-13] (w0) to W[t-4..t-1] (w3). W[t+2] and W[t+3]
// need sigma1 of W[t] and W[t+1], so the two halves of each four get it in two steps.
inline __m256i nextWords(__m256i w0, __m256i w1, __m256i w2, __m256i w3) noexcept {
    const __m256i minus15 = _mm256_alignr_epi8(w1, w0, 4);
    const __m256i minus7 = _mm256_alignr_epi8(w3, w2, 4);
    __m256i next = _mm256_add_epi32(_mm256_add_epi32(w0, minus7), smallSigma0(minus15));
    next = _mm256_add_epi32(next, _mm256_bsrli_epi128(smallSigma1(w3), 8));
    return _mm256_add_epi32(next, _mm256_bslli_epi128(smallSigma1(next), 8));
}

inline __m256i roundConstants(int quad) noexcept {
    return _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(sha224RoundConstants + 4 * quad)));
}

// One round; the caller renames the eight words instead of moving them. `previousAB` carries
// a ^ b from one round to the next, where it is b ^ c, so that Maj costs three operations and
// needs no c.
[[gnu::always_inline]] inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t& d,
                                         std::uint32_t e, std::uint32_t f, std::uint32_t g,
                                         std::uint32_t& h, std::uint32_t wk,
                                         std::uint32_t& previousAB) noexcept {
    const std::uint32_t bigSigma1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choice = ((f ^ g) & e) ^ g;
    h += wk + choice + bigSigma1;
    d += h;
    const std::uint32_t bigSigma0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t ab = a ^ b;
    const std::uint32_t majority = (ab & previousAB) ^ b;
    previousAB = ab;
    h += bigSigma0 + majority;
}

// Four rounds from W[t..t+3] + K[t..t+3] at wk. Afterwards the words a..h are in the
// variables passed as e, f, g, h, a, b, c, d.
[[gnu::always_inline]] inline void fourRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                              std::uint32_t& d, std::uint32_t& e, std::uint32_t& f,
                                              std::uint32_t& g, std::uint32_t& h,
                                              const std::uint32_t* wk,
                                              std::uint32_t& previousAB) noexcept {
    round(a, b, d, e, f, g, h, wk[0], previousAB);
    round(h, a, c, d, e, f, g, wk[1], previousAB);
    round(g, h, b, c, d, e, f, wk[2], previousAB);
    round(f, g, a, b, c, d, e, wk[3], previousAB);
}

// The eight words of a block's rounds, and the carried a ^ b.
struct Words {
    std::uint32_t a, b, c, d, e, f, g, h;
    std::uint32_t previousAB;

    explicit Words(const std::uint32_t* state) noexcept
        : a(state[0]),
          b(state[1]),
          c(state[2]),
          d(state[3]),
          e(state[4]),
          f(state[5]),
          g(state[6]),
          h(state[7]),
          previousAB(state[1] ^ state[2]) {}

    // Rounds 16 * part to 16 * part + 15 of the block whose words plus constants are at wk,
    // four per 32 bytes.
    [[gnu::always_inline]] void sixteenRounds(const std::uint32_t* wk) noexcept {
        fourRounds(a, b, c, d, e, f, g, h, wk, previousAB);
        fourRounds(e, f, g, h, a, b, c, d, wk + 8, previousAB);
        fourRounds(a, b, c, d, e, f, g, h, wk + 16, previousAB);
        fourRounds(e, f, g, h, a, b, c, d, wk + 24, previousAB);
    }

    void addTo(std::uint32_t* state) const noexcept {
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
};

inline void store(std::uint32_t* wk, __m256i words, int quad) noexcept {
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 8 * quad),
                       _mm256_add_epi32(words, roundConstants(quad)));
}

// Compresses the block at `first`, then, when `both`, the one at `second`. Everything it calls
// is inlined, so that the eight words live in registers.
[[gnu::always_inline]] inline void compressTwo(std::uint32_t* state, const std::uint8_t* first,
                                               const std::uint8_t* second, bool both) noexcept {
    // Schedule words plus round constants, four rounds per 32 bytes: the first block's in the
    // low 16, the second's in the high 16.
    alignas(32) std::uint32_t wk[16 * 8];
    __m256i w0 = loadWords(first, second);
    __m256i w1 = loadWords(first + 16, second + 16);
    __m256i w2 = loadWords(first + 32, second + 32);
    __m256i w3 = loadWords(first + 48, second + 48);
    store(wk, w0, 0);
    store(wk, w1, 1);
    store(wk, w2, 2);
    store(wk, w3, 3);

    // The first block's rounds, with the words sixteen rounds ahead worked out meanwhile.
    Words words(state);
    for (int part = 0; part < 3; ++part) {
        const int quad = 4 * part + 4;
        w0 = nextWords(w0, w1, w2, w3);
        store(wk, w0, quad);
        words.sixteenRounds(wk + 32 * part);
        w1 = nextWords(w1, w2, w3, w0);
        store(wk, w1, quad + 1);
        w2 = nextWords(w2, w3, w0, w1);
        store(wk, w2, quad + 2);
        w3 = nextWords(w3, w0, w1, w2);
        store(wk, w3, quad + 3);
    }
    words.sixteenRounds(wk + 96);
    words.addTo(state);
    if (!both) {
        return;
    }

    Words next(state);
    for (int part = 0; part < 4; ++part) {
        next.sixteenRounds(wk + 32 * part + 4);
    }
    next.addTo(state);
}

}  // namespace

void sha224CompressAVX2(std::uint32_t* state, const std::uint8_t* blocks,
                        std::size_t count) noexcept {
    for (; count >= 2; count -= 2, blocks += 128) {
        compressTwo(state, blocks, blocks + 64, true);
    }
    if (count == 1) {
        compressTwo(state, blocks, blocks, false);
    }
}

}  // namespace orlinde
