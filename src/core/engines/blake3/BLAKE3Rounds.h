#pragma once

// The BLAKE3 rounds and the block loop of the wide kernels, written once over a lanes type that
// supplies the word operations: plain 32-bit words in the portable engine, vectors with one input
// per lane in the instruction-set files. Those files are compiled with different target flags,
// so everything here sits in an unnamed namespace and each lanes type in its file's own: every
// instantiation stays internal to the file that made it, and the linker can never hand one
// file's wide code to another's caller.
//
// A lanes type L provides
//   L::Word                                 the state word (a vector of lanes for the kernels)
//   L::add, L::exclusiveOr                  lane-wise on two words
//   L::rotateRight16/12/8/7                 lane-wise rotations
// and, for the wide block loop,
//   L::width                                inputs side by side
//   L::broadcast(uint32_t)                  the same word in every lane
//   L::loadAligned(const uint32_t*)         width words, aligned to sizeof(Word)
//   L::loadMessage(input, stride, block, m) message word j of that block of every input, in m[j]
//   L::storeChainingValues(h, out)          input i's eight words to out[8i .. 8i + 7]

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engines/blake3/BLAKE3Context.h"

namespace orlinde::blake3_detail {
namespace {

template <typename L, typename Word>
inline void g(Word (&v)[16], std::size_t a, std::size_t b, std::size_t c, std::size_t d, Word x,
              Word y) noexcept {
    v[a] = L::add(L::add(v[a], v[b]), x);
    v[d] = L::rotateRight16(L::exclusiveOr(v[d], v[a]));
    v[c] = L::add(v[c], v[d]);
    v[b] = L::rotateRight12(L::exclusiveOr(v[b], v[c]));
    v[a] = L::add(L::add(v[a], v[b]), y);
    v[d] = L::rotateRight8(L::exclusiveOr(v[d], v[a]));
    v[c] = L::add(v[c], v[d]);
    v[b] = L::rotateRight7(L::exclusiveOr(v[b], v[c]));
}

// The round number is a template argument so that every message index is a constant and the
// whole state can live in registers.
template <typename L, std::size_t R, typename Word>
inline void mixRound(Word (&v)[16], const Word (&m)[16]) noexcept {
    constexpr const auto& s = OL_B3_SCHEDULE[R];
    g<L>(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g<L>(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g<L>(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g<L>(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g<L>(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g<L>(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g<L>(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g<L>(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

template <typename L, typename Word, std::size_t... R>
inline void allRounds(Word (&v)[16], const Word (&m)[16], std::index_sequence<R...>) noexcept {
    (mixRound<L, R>(v, m), ...);
}

// All seven rounds over v with message m.
template <typename L, typename Word>
inline void allRounds(Word (&v)[16], const Word (&m)[16]) noexcept {
    allRounds<L>(v, m, std::make_index_sequence<OL_B3_ROUNDS>{});
}

// L::width inputs side by side, as the kernel contract in BLAKE3Kernels.h describes.
template <typename L>
void hashLanes(const std::uint8_t* input, std::size_t stride, std::size_t blocks,
               const std::uint32_t key[8], std::uint64_t counter, bool incrementCounter,
               std::uint32_t flags, std::uint32_t startFlags, std::uint32_t endFlags,
               std::uint32_t* out) noexcept {
    using Word = typename L::Word;
    // Evaluated here at compile time, so unoptimised builds emit no out-of-line std::array
    // accessor under this file's target flags for the linker to share with other files.
    constexpr std::uint32_t iv[4] = {OL_B3_IV[0], OL_B3_IV[1], OL_B3_IV[2], OL_B3_IV[3]};
    alignas(sizeof(Word)) std::uint32_t counterLow[L::width];
    alignas(sizeof(Word)) std::uint32_t counterHigh[L::width];
    for (std::size_t i = 0; i < L::width; ++i) {
        const std::uint64_t value = counter + (incrementCounter ? i : 0);
        counterLow[i] = static_cast<std::uint32_t>(value);
        counterHigh[i] = static_cast<std::uint32_t>(value >> 32);
    }
    const Word low = L::loadAligned(counterLow);
    const Word high = L::loadAligned(counterHigh);

    Word h[8];
    for (std::size_t j = 0; j < 8; ++j) {
        h[j] = L::broadcast(key[j]);
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint32_t blockFlags = flags;
        if (block == 0) {
            blockFlags |= startFlags;
        }
        if (block + 1 == blocks) {
            blockFlags |= endFlags;
        }
        Word m[16];
        L::loadMessage(input, stride, block, m);
        Word v[16] = {
            h[0],
            h[1],
            h[2],
            h[3],
            h[4],
            h[5],
            h[6],
            h[7],
            L::broadcast(iv[0]),
            L::broadcast(iv[1]),
            L::broadcast(iv[2]),
            L::broadcast(iv[3]),
            low,
            high,
            L::broadcast(static_cast<std::uint32_t>(OL_B3_BLOCK_LEN)),
            L::broadcast(blockFlags),
        };
        allRounds<L>(v, m);
        for (std::size_t j = 0; j < 8; ++j) {
            h[j] = L::exclusiveOr(v[j], v[j + 8]);
        }
    }
    L::storeChainingValues(h, out);
}

// The body of a kernel: count inputs, L::width at a time.
template <typename L>
void hashMany(const std::uint8_t* input, std::size_t stride, std::size_t count, std::size_t blocks,
              const std::uint32_t key[8], std::uint64_t counter, bool incrementCounter,
              std::uint32_t flags, std::uint32_t startFlags, std::uint32_t endFlags,
              std::uint32_t* out) noexcept {
    for (std::size_t done = 0; done + L::width <= count; done += L::width) {
        hashLanes<L>(input + done * stride, stride, blocks, key,
                     counter + (incrementCounter ? done : 0), incrementCounter, flags, startFlags,
                     endFlags, out + 8 * done);
    }
}

}  // namespace
}  // namespace orlinde::blake3_detail
