// Sixteen BLAKE3 inputs at once in 512-bit registers: lane i of every state and message vector
// belongs to input i, so one pass of the rounds compresses a block of each of the sixteen.
// Built with -mavx512f -mavx512vl -mavx512bw; only called once the processor is known to have
// those extensions and the operating system saves their registers.
#include <cstddef>
#include <cstdint>
// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined register and
// then warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#include <utility>

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"

namespace {

using Vector = __m512i;
constexpr std::size_t lanes = 16;

inline Vector add(Vector a, Vector b) noexcept {
    return _mm512_add_epi32(a, b);
}

inline Vector exclusiveOr(Vector a, Vector b) noexcept {
    return _mm512_xor_si512(a, b);
}

// AVX-512 rotates in one instruction.
inline Vector rotateRight16(Vector x) noexcept {
    return _mm512_ror_epi32(x, 16);
}

inline Vector rotateRight12(Vector x) noexcept {
    return _mm512_ror_epi32(x, 12);
}

inline Vector rotateRight8(Vector x) noexcept {
    return _mm512_ror_epi32(x, 8);
}

inline Vector rotateRight7(Vector x) noexcept {
    return _mm512_ror_epi32(x, 7);
}

inline Vector broadcast(std::uint32_t word) noexcept {
    return _mm512_set1_epi32(static_cast<int>(word));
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

// Rows in, columns out: afterwards rows[j] holds word j of the sixteen former rows. The 128-bit
// quarters of a register are called q0-q3 below; unpack instructions work within quarters.
inline void transpose(Vector (&rows)[16]) noexcept {
    // u[g][w], quarter k: word 4k + w of rows 4g .. 4g + 3.
    Vector u[4][4];
    for (std::size_t group = 0; group < 4; ++group) {
        const Vector* r = rows + 4 * group;
        const Vector t0 = _mm512_unpacklo_epi32(r[0], r[1]);
        const Vector t1 = _mm512_unpackhi_epi32(r[0], r[1]);
        const Vector t2 = _mm512_unpacklo_epi32(r[2], r[3]);
        const Vector t3 = _mm512_unpackhi_epi32(r[2], r[3]);
        u[group][0] = _mm512_unpacklo_epi64(t0, t2);
        u[group][1] = _mm512_unpackhi_epi64(t0, t2);
        u[group][2] = _mm512_unpacklo_epi64(t1, t3);
        u[group][3] = _mm512_unpackhi_epi64(t1, t3);
    }
    // Word 4k + w gathers quarter k of u[0][w] .. u[3][w]: a 4 x 4 transpose of quarters,
    // done in two shuffles.
    for (std::size_t w = 0; w < 4; ++w) {
        // x01 = u0.q0 u0.q1 u1.q0 u1.q1, x01High = u0.q2 u0.q3 u1.q2 u1.q3; x23 likewise.
        const Vector x01 = _mm512_shuffle_i32x4(u[0][w], u[1][w], 0x44);
        const Vector x01High = _mm512_shuffle_i32x4(u[0][w], u[1][w], 0xEE);
        const Vector x23 = _mm512_shuffle_i32x4(u[2][w], u[3][w], 0x44);
        const Vector x23High = _mm512_shuffle_i32x4(u[2][w], u[3][w], 0xEE);
        // Even quarters of both (0x88) give quarter 0 (or 2) of every group, odd ones (0xDD)
        // quarter 1 (or 3).
        rows[w] = _mm512_shuffle_i32x4(x01, x23, 0x88);
        rows[4 + w] = _mm512_shuffle_i32x4(x01, x23, 0xDD);
        rows[8 + w] = _mm512_shuffle_i32x4(x01High, x23High, 0x88);
        rows[12 + w] = _mm512_shuffle_i32x4(x01High, x23High, 0xDD);
    }
}

// Message word j of block `block` of each of the sixteen inputs, in m[j].
inline void loadMessage(const std::uint8_t* input, std::size_t stride, std::size_t block,
                        Vector (&m)[16]) noexcept {
    for (std::size_t i = 0; i < lanes; ++i) {
        m[i] = _mm512_loadu_si512(input + i * stride + block * OL_B3_BLOCK_LEN);
    }
    transpose(m);
}

void hashSixteen(const std::uint8_t* input, std::size_t stride, std::size_t blocks,
                 const std::uint32_t key[8], std::uint64_t counter, bool incrementCounter,
                 std::uint32_t flags, std::uint32_t startFlags, std::uint32_t endFlags,
                 std::uint32_t* out) noexcept {
    alignas(64) std::uint32_t counterLow[lanes];
    alignas(64) std::uint32_t counterHigh[lanes];
    for (std::size_t i = 0; i < lanes; ++i) {
        const std::uint64_t value = counter + (incrementCounter ? i : 0);
        counterLow[i] = static_cast<std::uint32_t>(value);
        counterHigh[i] = static_cast<std::uint32_t>(value >> 32);
    }
    const Vector low = _mm512_load_si512(counterLow);
    const Vector high = _mm512_load_si512(counterHigh);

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
    // Back to one row per input. Eight words across sixteen lanes are transposed as the
    // upper-left part of a square whose other rows are unused.
    Vector rows[16];
    for (std::size_t j = 0; j < 8; ++j) {
        rows[j] = h[j];
        rows[j + 8] = _mm512_setzero_si512();
    }
    transpose(rows);
    for (std::size_t i = 0; i < lanes; ++i) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i),
                            _mm512_castsi512_si256(rows[i]));
    }
}

}  // namespace

extern "C" void ol_b3_hash_many_avx512(const std::uint8_t* input, std::size_t stride,
                                       std::size_t count, std::size_t blocks,
                                       const std::uint32_t key[8], std::uint64_t counter,
                                       bool incrementCounter, std::uint32_t flags,
                                       std::uint32_t startFlags, std::uint32_t endFlags,
                                       std::uint32_t* out) {
    for (std::size_t done = 0; done + lanes <= count; done += lanes) {
        hashSixteen(input + done * stride, stride, blocks, key,
                    counter + (incrementCounter ? done : 0), incrementCounter, flags, startFlags,
                    endFlags, out + 8 * done);
    }
}
