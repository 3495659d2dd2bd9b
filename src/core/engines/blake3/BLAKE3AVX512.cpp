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

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"
#include "engines/blake3/BLAKE3Rounds.h"

namespace {

// In this file's unnamed namespace, so the templates instantiated over it stay internal to this
// file and built for AVX-512 alone.
struct Lanes {
    using Word = __m512i;
    static constexpr std::size_t width = 16;

    static Word add(Word a, Word b) noexcept { return _mm512_add_epi32(a, b); }

    static Word exclusiveOr(Word a, Word b) noexcept { return _mm512_xor_si512(a, b); }

    // AVX-512 rotates in one instruction.
    static Word rotateRight16(Word x) noexcept { return _mm512_ror_epi32(x, 16); }

    static Word rotateRight12(Word x) noexcept { return _mm512_ror_epi32(x, 12); }

    static Word rotateRight8(Word x) noexcept { return _mm512_ror_epi32(x, 8); }

    static Word rotateRight7(Word x) noexcept { return _mm512_ror_epi32(x, 7); }

    static Word broadcast(std::uint32_t word) noexcept {
        return _mm512_set1_epi32(static_cast<int>(word));
    }

    static Word loadAligned(const std::uint32_t* words) noexcept {
        return _mm512_load_si512(words);
    }

    // Rows in, columns out: afterwards rows[j] holds word j of the sixteen former rows. The
    // 128-bit quarters of a register are called q0-q3 below; unpack instructions work within
    // quarters.
    static void transpose(Word (&rows)[16]) noexcept {
        // u[g][w], quarter k: word 4k + w of rows 4g .. 4g + 3.
        Word u[4][4];
        for (std::size_t group = 0; group < 4; ++group) {
            const Word* r = rows + 4 * group;
            const Word t0 = _mm512_unpacklo_epi32(r[0], r[1]);
            const Word t1 = _mm512_unpackhi_epi32(r[0], r[1]);
            const Word t2 = _mm512_unpacklo_epi32(r[2], r[3]);
            const Word t3 = _mm512_unpackhi_epi32(r[2], r[3]);
            u[group][0] = _mm512_unpacklo_epi64(t0, t2);
            u[group][1] = _mm512_unpackhi_epi64(t0, t2);
            u[group][2] = _mm512_unpacklo_epi64(t1, t3);
            u[group][3] = _mm512_unpackhi_epi64(t1, t3);
        }
        // Word 4k + w gathers quarter k of u[0][w] .. u[3][w]: a 4 x 4 transpose of quarters,
        // done in two shuffles.
        for (std::size_t w = 0; w < 4; ++w) {
            // x01 = u0.q0 u0.q1 u1.q0 u1.q1, x01High = u0.q2 u0.q3 u1.q2 u1.q3; x23 likewise.
            const Word x01 = _mm512_shuffle_i32x4(u[0][w], u[1][w], 0x44);
            const Word x01High = _mm512_shuffle_i32x4(u[0][w], u[1][w], 0xEE);
            const Word x23 = _mm512_shuffle_i32x4(u[2][w], u[3][w], 0x44);
            const Word x23High = _mm512_shuffle_i32x4(u[2][w], u[3][w], 0xEE);
            // Even quarters of both (0x88) give quarter 0 (or 2) of every group, odd ones
            // (0xDD) quarter 1 (or 3).
            rows[w] = _mm512_shuffle_i32x4(x01, x23, 0x88);
            rows[4 + w] = _mm512_shuffle_i32x4(x01, x23, 0xDD);
            rows[8 + w] = _mm512_shuffle_i32x4(x01High, x23High, 0x88);
            rows[12 + w] = _mm512_shuffle_i32x4(x01High, x23High, 0xDD);
        }
    }

    static void loadMessage(const std::uint8_t* input, std::size_t stride, std::size_t block,
                            Word (&m)[16]) noexcept {
        for (std::size_t i = 0; i < width; ++i) {
            m[i] = _mm512_loadu_si512(input + i * stride + block * OL_B3_BLOCK_LEN);
        }
        transpose(m);
    }

    // Back to one row per input. Eight words across sixteen lanes are transposed as the
    // upper-left part of a square whose other rows are unused.
    static void storeChainingValues(Word (&h)[8], std::uint32_t* out) noexcept {
        Word rows[16];
        for (std::size_t j = 0; j < 8; ++j) {
            rows[j] = h[j];
            rows[j + 8] = _mm512_setzero_si512();
        }
        transpose(rows);
        for (std::size_t i = 0; i < width; ++i) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i),
                                _mm512_castsi512_si256(rows[i]));
        }
    }
};

}  // namespace

extern "C" void ol_b3_hash_many_avx512(const std::uint8_t* input, std::size_t stride,
                                       std::size_t count, std::size_t blocks,
                                       const std::uint32_t key[8], std::uint64_t counter,
                                       bool incrementCounter, std::uint32_t flags,
                                       std::uint32_t startFlags, std::uint32_t endFlags,
                                       std::uint32_t* out) {
    orlinde::blake3_detail::hashMany<Lanes>(input, stride, count, blocks, key, counter,
                                            incrementCounter, flags, startFlags, endFlags, out);
}
