// The SHA-224 compression with the x86 SHA extensions (compiled with -msse4.1 -msha). SHA-224
// compresses exactly as SHA-256 does; only its initial value and output length differ, and
// both live with the caller.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "engines/sha224/SHA224Kernels.h"

namespace orlinde {
namespace {

// sha256rnds2 keeps the state as {A, B, E, F} and {C, D, G, H}, A in the top word.
struct PackedState {
    __m128i abef;
    __m128i cdgh;
};

inline PackedState pack(const std::uint32_t* state) noexcept {
    const __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    return {_mm_alignr_epi8(badc, hgfe, 8), _mm_blend_epi16(hgfe, badc, 0xF0)};
}

inline void unpack(PackedState packed, std::uint32_t* state) noexcept {
    const __m128i abef = _mm_shuffle_epi32(packed.abef, 0x1B);  // a b e f, a lowest
    const __m128i ghcd = _mm_shuffle_epi32(packed.cdgh, 0xB1);  // g h c d, g lowest
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(abef, ghcd, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(ghcd, abef, 8));
}

// Four rounds with the four words of schedule-plus-constant in wk; each sha256rnds2 does
// two, taking its words from the low half.
inline void fourRounds(PackedState& s, __m128i wk) noexcept {
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, wk);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

inline __m128i roundConstants(int quad) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(sha224RoundConstants + 4 * quad));
}

// W[t..t+3] from W[t-16..t-13] (w0) to W[t-4..t-1] (w3).
inline __m128i nextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) noexcept {
    const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(partial, w3);
}

}  // namespace

void sha224CompressSHANI(std::uint32_t* state, const std::uint8_t* blocks,
                         std::size_t count) noexcept {
    // The message words are big-endian.
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const auto load = [&](const std::uint8_t* p) {
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
    };

    PackedState s = pack(state);
    for (; count > 0; --count, blocks += 64) {
        const PackedState before = s;

        __m128i w0 = load(blocks);
        __m128i w1 = load(blocks + 16);
        __m128i w2 = load(blocks + 32);
        __m128i w3 = load(blocks + 48);
        fourRounds(s, _mm_add_epi32(w0, roundConstants(0)));
        fourRounds(s, _mm_add_epi32(w1, roundConstants(1)));
        fourRounds(s, _mm_add_epi32(w2, roundConstants(2)));
        fourRounds(s, _mm_add_epi32(w3, roundConstants(3)));
#pragma GCC unroll 3
        for (int quad = 4; quad < 16; quad += 4) {
            w0 = nextWords(w0, w1, w2, w3);
            fourRounds(s, _mm_add_epi32(w0, roundConstants(quad)));
            w1 = nextWords(w1, w2, w3, w0);
            fourRounds(s, _mm_add_epi32(w1, roundConstants(quad + 1)));
            w2 = nextWords(w2, w3, w0, w1);
            fourRounds(s, _mm_add_epi32(w2, roundConstants(quad + 2)));
            w3 = nextWords(w3, w0, w1, w2);
            fourRounds(s, _mm_add_epi32(w3, roundConstants(quad + 3)));
        }

        s.abef = _mm_add_epi32(s.abef, before.abef);
        s.cdgh = _mm_add_epi32(s.cdgh, before.cdgh);
    }
    unpack(s, state);
}

}  // namespace orlinde
