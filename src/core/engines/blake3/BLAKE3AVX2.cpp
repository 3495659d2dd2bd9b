// Eight BLAKE3 inputs at once in 256-bit registers: lane i of every state and message vector
// belongs to input i, so one pass of the rounds compresses a block of each of the eight.
// Built with -mavx2; only called once the processor is known to have AVX2.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"
#include "engines/blake3/BLAKE3Rounds.h"

namespace {

// In this file's unnamed namespace, so the templates instantiated over it stay internal to this
// file and built for AVX2 alone.
struct Lanes {
    using Word = __m256i;
    static constexpr std::size_t width = 8;

    static Word add(Word a, Word b) noexcept { return _mm256_add_epi32(a, b); }

    static Word exclusiveOr(Word a, Word b) noexcept { return _mm256_xor_si256(a, b); }

    // Rotations by whole bytes are one byte shuffle; the others take two shifts.
    static Word rotateRight16(Word x) noexcept {
        const Word order = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2,
                                            3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
        return _mm256_shuffle_epi8(x, order);
    }

    static Word rotateRight8(Word x) noexcept {
        const Word order = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1,
                                            2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
        return _mm256_shuffle_epi8(x, order);
    }

    static Word rotateRight12(Word x) noexcept {
        return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20));
    }

    static Word rotateRight7(Word x) noexcept {
        return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
    }

    static Word broadcast(std::uint32_t word) noexcept {
        return _mm256_set1_epi32(static_cast<int>(word));
    }

    static Word loadAligned(const std::uint32_t* words) noexcept {
        return _mm256_load_si256(reinterpret_cast<const Word*>(words));
    }

    static Word load(const std::uint8_t* bytes) noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const Word*>(bytes));
    }

    // Rows in, columns out: afterwards rows[j] holds word j of the eight former rows.
    static void transpose(Word (&rows)[8]) noexcept {
        const Word t0 = _mm256_unpacklo_epi32(rows[0], rows[1]);
        const Word t1 = _mm256_unpackhi_epi32(rows[0], rows[1]);
        const Word t2 = _mm256_unpacklo_epi32(rows[2], rows[3]);
        const Word t3 = _mm256_unpackhi_epi32(rows[2], rows[3]);
        const Word t4 = _mm256_unpacklo_epi32(rows[4], rows[5]);
        const Word t5 = _mm256_unpackhi_epi32(rows[4], rows[5]);
        const Word t6 = _mm256_unpacklo_epi32(rows[6], rows[7]);
        const Word t7 = _mm256_unpackhi_epi32(rows[6], rows[7]);
        // Each half of u0 now holds words 0 and 4 of rows 0-3; u1 words 1 and 5, and so on.
        const Word u0 = _mm256_unpacklo_epi64(t0, t2);
        const Word u1 = _mm256_unpackhi_epi64(t0, t2);
        const Word u2 = _mm256_unpacklo_epi64(t1, t3);
        const Word u3 = _mm256_unpackhi_epi64(t1, t3);
        const Word u4 = _mm256_unpacklo_epi64(t4, t6);
        const Word u5 = _mm256_unpackhi_epi64(t4, t6);
        const Word u6 = _mm256_unpacklo_epi64(t5, t7);
        const Word u7 = _mm256_unpackhi_epi64(t5, t7);
        rows[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
        rows[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
        rows[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
        rows[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
        rows[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
        rows[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
        rows[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
        rows[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
    }

    static void loadMessage(const std::uint8_t* input, std::size_t stride, std::size_t block,
                            Word (&m)[16]) noexcept {
        Word low[8];
        Word high[8];
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint8_t* bytes = input + i * stride + block * OL_B3_BLOCK_LEN;
            low[i] = load(bytes);
            high[i] = load(bytes + 32);
        }
        transpose(low);
        transpose(high);
        for (std::size_t j = 0; j < 8; ++j) {
            m[j] = low[j];
            m[j + 8] = high[j];
        }
    }

    // Back to one row per input: the eight words of input i's chaining value.
    static void storeChainingValues(Word (&h)[8], std::uint32_t* out) noexcept {
        transpose(h);
        for (std::size_t i = 0; i < width; ++i) {
            _mm256_storeu_si256(reinterpret_cast<Word*>(out + 8 * i), h[i]);
        }
    }
};

}  // namespace

extern "C" void ol_b3_hash_many_avx2(const std::uint8_t* input, std::size_t stride,
                                     std::size_t count, std::size_t blocks,
                                     const std::uint32_t key[8], std::uint64_t counter,
                                     bool incrementCounter, std::uint32_t flags,
                                     std::uint32_t startFlags, std::uint32_t endFlags,
                                     std::uint32_t* out) {
    orlinde::blake3_detail::hashMany<Lanes>(input, stride, count, blocks, key, counter,
                                            incrementCounter, flags, startFlags, endFlags, out);
}
