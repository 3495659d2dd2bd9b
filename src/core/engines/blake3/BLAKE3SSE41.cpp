// Four BLAKE3 inputs at once in 128-bit registers: lane i of every state and message vector
// belongs to input i, so one pass of the rounds compresses a block of each of the four.
// Built with -msse4.1; only called once the processor is known to have SSE4.1. Below the
// kernel, a compression of one block on its own, for what the tree cannot hash side by side.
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

// ---- One block at a time ----
// The state as four rows of four words: the column step is one G on all four columns at once,
// and rotating rows 0, 2 and 3 by whole lanes lines the diagonals up as columns. One block
// depends on the last, so what counts is the longest chain of dependent instructions; the
// shuffles and the message word additions stay off it.

// (a[I0], a[I1], b[I2], b[I3]).
template <int I0, int I1, int I2, int I3>
inline Vector pick(Vector a, Vector b) noexcept {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), I0 | I1 << 2 | I2 << 4 | I3 << 6));
}

// (x[I0], x[I1], x[I2], x[I3]).
template <int I0, int I1, int I2, int I3>
inline Vector arrange(Vector x) noexcept {
    return _mm_shuffle_epi32(x, I0 | I1 << 2 | I2 << 4 | I3 << 6);
}

// x with lane L taken from y.
template <int L>
inline Vector withLane(Vector x, Vector y) noexcept {
    return _mm_blend_epi16(x, y, 3 << (2 * L));
}

// G on the four columns of the rows, with message words x and y for each column. b is the
// last word G writes, so adding the message word to a first lets that addition overlap it.
inline void columns(Vector& a, Vector& b, Vector& c, Vector& d, Vector x, Vector y) noexcept {
    a = add(add(a, x), b);
    d = rotateRight16(exclusiveOr(d, a));
    c = add(c, d);
    b = rotateRight12(exclusiveOr(b, c));
    a = add(add(a, y), b);
    d = rotateRight8(exclusiveOr(d, a));
    c = add(c, d);
    b = rotateRight7(exclusiveOr(b, c));
}

// The message is held as the four vectors one round reads, in its order of use:
//   q0 = (m0, m2, m4, m6)    q1 = (m1, m3, m5, m7)     the column step
//   q2 = (m8, m10, m12, m14) q3 = (m9, m11, m13, m15)  the diagonal step
// where m is the message as permuted for that round.
inline void oneRound(Vector (&rows)[4], const Vector (&q)[4]) noexcept {
    columns(rows[0], rows[1], rows[2], rows[3], q[0], q[1]);
    // Diagonal i is v[i], v[4 + (i + 1) % 4], v[8 + (i + 2) % 4], v[12 + (i + 3) % 4]. Row 1,
    // the one just written, stays put: lane j takes diagonal (j + 3) % 4, and so do the
    // message words.
    rows[0] = arrange<3, 0, 1, 2>(rows[0]);
    rows[2] = arrange<1, 2, 3, 0>(rows[2]);
    rows[3] = arrange<2, 3, 0, 1>(rows[3]);
    columns(rows[0], rows[1], rows[2], rows[3], arrange<3, 0, 1, 2>(q[2]),
            arrange<3, 0, 1, 2>(q[3]));
    rows[0] = arrange<1, 2, 3, 0>(rows[0]);
    rows[2] = arrange<3, 0, 1, 2>(rows[2]);
    rows[3] = arrange<2, 3, 0, 1>(rows[3]);
}

// The message permutation (m'[i] = m[p[i]], p = 2 6 3 10 7 0 4 13 1 11 12 5 9 14 15 8) in the
// layout above:
//   q0' = (m2, m3, m7, m4)   = (q0[1], q1[1], q1[3], q0[2])
//   q1' = (m6, m10, m0, m13) = (q0[3], q2[1], q0[0], q3[2])
//   q2' = (m1, m12, m9, m15) = (q1[0], q2[2], q3[0], q3[3])
//   q3' = (m11, m5, m14, m8) = (q3[1], q1[2], q2[3], q2[0])
inline void permuteMessage(Vector (&q)[4]) noexcept {
    const Vector q0 = arrange<0, 2, 3, 1>(pick<1, 2, 1, 3>(q[0], q[1]));
    const Vector q1 = arrange<0, 3, 1, 2>(withLane<2>(pick<3, 0, 1, 1>(q[0], q[2]), q[3]));
    const Vector q2 = withLane<0>(pick<2, 2, 0, 3>(q[2], q[3]), q[1]);
    const Vector q3 = arrange<3, 2, 1, 0>(withLane<2>(pick<0, 3, 1, 1>(q[2], q[3]), q[1]));
    q[0] = q0;
    q[1] = q1;
    q[2] = q2;
    q[3] = q3;
}

}  // namespace

extern "C" void ol_b3_compress_block_sse41(const std::uint32_t chainingValue[8],
                                           const std::uint32_t block[16], std::uint64_t counter,
                                           std::uint32_t blockLength, std::uint32_t flags,
                                           std::uint32_t out[8]) {
    const auto* words = reinterpret_cast<const Vector*>(block);
    const Vector w0 = _mm_loadu_si128(words);
    const Vector w1 = _mm_loadu_si128(words + 1);
    const Vector w2 = _mm_loadu_si128(words + 2);
    const Vector w3 = _mm_loadu_si128(words + 3);
    Vector q[4] = {pick<0, 2, 0, 2>(w0, w1), pick<1, 3, 1, 3>(w0, w1), pick<0, 2, 0, 2>(w2, w3),
                   pick<1, 3, 1, 3>(w2, w3)};
    // Read at compile time: an unoptimised build then emits no std::array accessor under this
    // file's target flags for the linker to share with other files.
    constexpr std::uint32_t iv[4] = {OL_B3_IV[0], OL_B3_IV[1], OL_B3_IV[2], OL_B3_IV[3]};
    const auto* cv = reinterpret_cast<const Vector*>(chainingValue);
    Vector rows[4] = {
        _mm_loadu_si128(cv),
        _mm_loadu_si128(cv + 1),
        _mm_setr_epi32(static_cast<int>(iv[0]), static_cast<int>(iv[1]), static_cast<int>(iv[2]),
                       static_cast<int>(iv[3])),
        _mm_setr_epi32(static_cast<int>(counter), static_cast<int>(counter >> 32),
                       static_cast<int>(blockLength), static_cast<int>(flags)),
    };
    for (std::size_t round = 0; round + 1 < OL_B3_ROUNDS; ++round) {
        oneRound(rows, q);
        permuteMessage(q);
    }
    oneRound(rows, q);
    auto* result = reinterpret_cast<Vector*>(out);
    _mm_storeu_si128(result, exclusiveOr(rows[0], rows[2]));
    _mm_storeu_si128(result + 1, exclusiveOr(rows[1], rows[3]));
}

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
