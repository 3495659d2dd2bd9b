// Four BLAKE3 inputs at once in 128-bit registers: lane i of every state and message vector
// belongs to input i, so one pass of the rounds compresses a block of each of the four.
// Built with -msse4.1; only called once the processor is known to have SSE4.1.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"
#include "engines/blake3/BLAKE3Rounds.h"

namespace {

// In this file's unnamed namespace, so the templates instantiated over it stay internal to this
// file and built for SSE4.1 alone.
struct Lanes {
    using Word = __m128i;
    static constexpr std::size_t width = 4;

    static Word add(Word a, Word b) noexcept { return _mm_add_epi32(a, b); }

    static Word exclusiveOr(Word a, Word b) noexcept { return _mm_xor_si128(a, b); }

    // Rotations by whole bytes are one byte shuffle; the others take two shifts.
    static Word rotateRight16(Word x) noexcept {
        const Word order = _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
        return _mm_shuffle_epi8(x, order);
    }

    static Word rotateRight8(Word x) noexcept {
        const Word order = _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
        return _mm_shuffle_epi8(x, order);
    }

    static Word rotateRight12(Word x) noexcept {
        return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20));
    }

    static Word rotateRight7(Word x) noexcept {
        return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25));
    }

    static Word broadcast(std::uint32_t word) noexcept {
        return _mm_set1_epi32(static_cast<int>(word));
    }

    static Word loadAligned(const std::uint32_t* words) noexcept {
        return _mm_load_si128(reinterpret_cast<const Word*>(words));
    }

    // Rows in, columns out: afterwards rows[j] holds word j of the four former rows.
    static void transpose(Word& r0, Word& r1, Word& r2, Word& r3) noexcept {
        const Word t0 = _mm_unpacklo_epi32(r0, r1);
        const Word t1 = _mm_unpackhi_epi32(r0, r1);
        const Word t2 = _mm_unpacklo_epi32(r2, r3);
        const Word t3 = _mm_unpackhi_epi32(r2, r3);
        r0 = _mm_unpacklo_epi64(t0, t2);
        r1 = _mm_unpackhi_epi64(t0, t2);
        r2 = _mm_unpacklo_epi64(t1, t3);
        r3 = _mm_unpackhi_epi64(t1, t3);
    }

    static void loadMessage(const std::uint8_t* input, std::size_t stride, std::size_t block,
                            Word (&m)[16]) noexcept {
        const std::size_t offset = block * OL_B3_BLOCK_LEN;
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            Word rows[width];
            for (std::size_t i = 0; i < width; ++i) {
                rows[i] = _mm_loadu_si128(
                    reinterpret_cast<const Word*>(input + i * stride + offset + 16 * quarter));
            }
            transpose(rows[0], rows[1], rows[2], rows[3]);
            for (std::size_t i = 0; i < width; ++i) {
                m[4 * quarter + i] = rows[i];
            }
        }
    }

    // Back to one row per input: words 0-3 and 4-7 of input i's chaining value.
    static void storeChainingValues(Word (&h)[8], std::uint32_t* out) noexcept {
        transpose(h[0], h[1], h[2], h[3]);
        transpose(h[4], h[5], h[6], h[7]);
        for (std::size_t i = 0; i < width; ++i) {
            _mm_storeu_si128(reinterpret_cast<Word*>(out + 8 * i), h[i]);
            _mm_storeu_si128(reinterpret_cast<Word*>(out + 8 * i + 4), h[i + 4]);
        }
    }
};

}  // namespace

extern "C" void ol_b3_hash_many_sse41(const std::uint8_t* input, std::size_t stride,
                                      std::size_t count, std::size_t blocks,
                                      const std::uint32_t key[8], std::uint64_t counter,
                                      bool incrementCounter, std::uint32_t flags,
                                      std::uint32_t startFlags, std::uint32_t endFlags,
                                      std::uint32_t* out) {
    orlinde::blake3_detail::hashMany<Lanes>(input, stride, count, blocks, key, counter,
                                            incrementCounter, flags, startFlags, endFlags, out);
}
