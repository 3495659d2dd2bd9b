// Four BLAKE3 inputs at once in 128-bit registers: lane i of every state and message vector
// belongs to input i, so one pass of the rounds compresses a block of each of the four.
// Built with -msse4.1; only called once the processor is known to have SSE4.1.
//
// The rounds are written out here rather than taken from BLAKE3Rounds.h: over that header's
// lanes interface GCC 12 makes this four-lane kernel about 5 % slower (blake3/sse41 in
// orlinde_engine_bench, 5.25 against 5.50 ms per 8 MiB), and on processors without AVX2 it is
// the main kernel.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <utility>

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"

namespace {

using Vector = __m128i;
constexpr std::size_t lanes = 4;

inline Vector add(Vector a, Vector b) noexcept {
    return _mm_add_epi32(a, b);
}

inline Vector exclusiveOr(Vector a, Vector b) noexcept {
    return _mm_xor_si128(a, b);
}

// Rotations by whole bytes are one byte shuffle; the others take two shifts.
inline Vector rotateRight16(Vector x) noexcept {
    const Vector order = _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    return _mm_shuffle_epi8(x, order);
}

inline Vector rotateRight8(Vector x) noexcept {
    const Vector order = _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
    return _mm_shuffle_epi8(x, order);
}

inline Vector rotateRight12(Vector x) noexcept {
    return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20));
}

inline Vector rotateRight7(Vector x) noexcept {
    return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25));
}

inline Vector broadcast(std::uint32_t word) noexcept {
    return _mm_set1_epi32(static_cast<int>(word));
}

inline void g(Vector (&v)[16], std::size_t a, std::size_t b, std::size_t c, std::size_t d, Vector x,
              Vector y) noexcept {
    v[a] = add(add(v[a], v[b]), x);
    v[d] = rotateRight16(exclusiveOr(v[d], v[a]));
    v[c] = add(v[c], v[d]);
    v[b] = rotateRight12(exclusiveOr(v[b], v[c]));
    v[a] = add(add(v[a], v[b]), y);
    v[d] = rotateRight8(exclusiveOr(v[d], v[a]));
    v[c] = add(v[c], v[d]);
    v[b] = rotateRight7(exclusiveOr(v[b], v[c]));
}

template <std::size_t R>
inline void mixRound(Vector (&v)[16], const Vector (&m)[16]) noexcept {
    constexpr const auto& s = OL_B3_SCHEDULE[R];
    g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

template <std::size_t... R>
inline void allRounds(Vector (&v)[16], const Vector (&m)[16], std::index_sequence<R...>) noexcept {
    (mixRound<R>(v, m), ...);
}

// Rows in, columns out: afterwards rows[j] holds word j of the four former rows.
inline void transpose(Vector& r0, Vector& r1, Vector& r2, Vector& r3) noexcept {
    const Vector t0 = _mm_unpacklo_epi32(r0, r1);
    const Vector t1 = _mm_unpackhi_epi32(r0, r1);
    const Vector t2 = _mm_unpacklo_epi32(r2, r3);
    const Vector t3 = _mm_unpackhi_epi32(r2, r3);
    r0 = _mm_unpacklo_epi64(t0, t2);
    r1 = _mm_unpackhi_epi64(t0, t2);
    r2 = _mm_unpacklo_epi64(t1, t3);
    r3 = _mm_unpackhi_epi64(t1, t3);
}

inline Vector load(const std::uint8_t* bytes) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const Vector*>(bytes));
}

// Message word j of block `block` of each of the four inputs, in m[j].
inline void loadMessage(const std::uint8_t* input, std::size_t stride, std::size_t block,
                        Vector (&m)[16]) noexcept {
    const std::size_t offset = block * OL_B3_BLOCK_LEN;
    for (std::size_t quarter = 0; quarter < 4; ++quarter) {
        Vector rows[lanes];
        for (std::size_t i = 0; i < lanes; ++i) {
            rows[i] = load(input + i * stride + offset + 16 * quarter);
        }
        transpose(rows[0], rows[1], rows[2], rows[3]);
        for (std::size_t i = 0; i < lanes; ++i) {
            m[4 * quarter + i] = rows[i];
        }
    }
}

void hashFour(const std::uint8_t* input, std::size_t stride, std::size_t blocks,
              const std::uint32_t key[8], std::uint64_t counter, bool incrementCounter,
              std::uint32_t flags, std::uint32_t startFlags, std::uint32_t endFlags,
              std::uint32_t* out) noexcept {
    alignas(16) std::uint32_t counterLow[lanes];
    alignas(16) std::uint32_t counterHigh[lanes];
    for (std::size_t i = 0; i < lanes; ++i) {
        const std::uint64_t value = counter + (incrementCounter ? i : 0);
        counterLow[i] = static_cast<std::uint32_t>(value);
        counterHigh[i] = static_cast<std::uint32_t>(value >> 32);
    }
    const Vector low = _mm_load_si128(reinterpret_cast<const Vector*>(counterLow));
    const Vector high = _mm_load_si128(reinterpret_cast<const Vector*>(counterHigh));

    Vector h[8];
    for (std::size_t j = 0; j < 8; ++j) {
        h[j] = broadcast(key[j]);
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint32_t blockFlags = flags;
        if (block == 0) {
            blockFlags |= startFlags;
        }
        if (block + 1 == blocks) {
            blockFlags |= endFlags;
        }
        Vector m[16];
        loadMessage(input, stride, block, m);
        Vector v[16] = {
            h[0],
            h[1],
            h[2],
            h[3],
            h[4],
            h[5],
            h[6],
            h[7],
            broadcast(OL_B3_IV[0]),
            broadcast(OL_B3_IV[1]),
            broadcast(OL_B3_IV[2]),
            broadcast(OL_B3_IV[3]),
            low,
            high,
            broadcast(static_cast<std::uint32_t>(OL_B3_BLOCK_LEN)),
            broadcast(blockFlags),
        };
        allRounds(v, m, std::make_index_sequence<OL_B3_ROUNDS>{});
        for (std::size_t j = 0; j < 8; ++j) {
            h[j] = exclusiveOr(v[j], v[j + 8]);
        }
    }
    // Back to one row per input: words 0-3 and 4-7 of input i's chaining value.
    transpose(h[0], h[1], h[2], h[3]);
    transpose(h[4], h[5], h[6], h[7]);
    for (std::size_t i = 0; i < lanes; ++i) {
        _mm_storeu_si128(reinterpret_cast<Vector*>(out + 8 * i), h[i]);
        _mm_storeu_si128(reinterpret_cast<Vector*>(out + 8 * i + 4), h[i + 4]);
    }
}

}  // namespace

extern "C" void ol_b3_hash_many_sse41(const std::uint8_t* input, std::size_t stride,
                                      std::size_t count, std::size_t blocks,
                                      const std::uint32_t key[8], std::uint64_t counter,
                                      bool incrementCounter, std::uint32_t flags,
                                      std::uint32_t startFlags, std::uint32_t endFlags,
                                      std::uint32_t* out) {
    for (std::size_t done = 0; done + lanes <= count; done += lanes) {
        hashFour(input + done * stride, stride, blocks, key,
                 counter + (incrementCounter ? done : 0), incrementCounter, flags, startFlags,
                 endFlags, out + 8 * done);
    }
}
