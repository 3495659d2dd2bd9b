#include "engines/md5/MD5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"

namespace orlinde {
namespace {

constexpr std::size_t blockSize = MessageBlocks::blockSize;

// RFC 1321 §3.3 and §3.4: the initial buffer and the table T[i] = floor(2^32 * |sin(i + 1)|).
constexpr std::array<std::uint32_t, 4> initialState = {0x67452301u, 0xefcdab89u, 0x98badcfeu,
                                                       0x10325476u};
constexpr std::uint32_t T[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u,
};
// The rotation of each step within its round, by round.
constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t loadLittleEndian(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Step i of the 64. The four words take turns as a, b, c, d (ABCD, DABC, CDAB, BCDA), so the
// state stays in registers once every step is inlined. Whatever does not depend on b, the word
// just computed, is added first: only the last additions and the rotation wait for it.
template <std::size_t i>
[[gnu::always_inline]] inline void step(std::uint32_t (&v)[4], const std::uint8_t* block) noexcept {
    constexpr std::size_t a = (4 - i % 4) % 4, b = (5 - i % 4) % 4, c = (6 - i % 4) % 4,
                          d = (7 - i % 4) % 4;
    constexpr std::size_t round = i / 16;
    constexpr std::size_t k = round == 0   ? i % 16
                              : round == 1 ? (5 * i + 1) % 16
                              : round == 2 ? (3 * i + 5) % 16
                                           : (7 * i) % 16;
    constexpr int s = shifts[round][i % 4];
    const std::uint32_t early = v[a] + loadLittleEndian(block + 4 * k) + T[i];
    std::uint32_t sum = 0;
    if constexpr (round == 0) {
        sum = early + (v[d] ^ (v[b] & (v[c] ^ v[d])));  // F: b ? c : d
    } else if constexpr (round == 1) {
        // G = (b & d) | (c & ~d): the two have no bit in common, so they can be added apart.
        sum = early + (v[c] & ~v[d]) + (v[b] & v[d]);
    } else if constexpr (round == 2) {
        sum = early + (v[b] ^ v[c] ^ v[d]);  // H
    } else {
        sum = early + (v[c] ^ (v[b] | ~v[d]));  // I
    }
    v[a] = v[b] + std::rotl(sum, s);
}

// Inlined into the loop, so that the four words never leave their registers.
template <std::size_t... i>
[[gnu::always_inline]] inline void steps(std::uint32_t (&v)[4], const std::uint8_t* block,
                                         std::index_sequence<i...>) noexcept {
    (step<i>(v, block), ...);
}

void compress(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks,
              std::size_t count) noexcept {
    std::uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    for (; count > 0; --count, blocks += blockSize) {
        const std::uint32_t before[4] = {v[0], v[1], v[2], v[3]};
        // Each word is read where it lies, when its step comes: a copy of the block would
        // only add stores and loads.
        steps(v, blocks, std::make_index_sequence<64>{});
        for (std::size_t w = 0; w < 4; ++w) {
            v[w] += before[w];
        }
    }
    state = {v[0], v[1], v[2], v[3]};
}

class MD5DigestEngine final : public DigestEngine {
public:
    void update(ByteView bytes) override { md5_.update(bytes); }

    std::string finalizedHex() const override {
        MD5 copy = md5_;
        return copy.finalize();
    }

    std::string finishedHex() override { return md5_.finalize(); }

    std::string_view implementationName() const override { return "portable"; }

private:
    MD5 md5_;
};

}  // namespace

MD5::MD5() noexcept : state_(initialState) {}

void MD5::update(ByteView bytes) noexcept {
    blocks_.absorb(bytes, [this](const std::uint8_t* blocks, std::size_t count) {
        compress(state_, blocks, count);
    });
}

std::string MD5::finalize() {
    blocks_.finish(
        MessageBlocks::LengthOrder::leastSignificantFirst,
        [this](const std::uint8_t* blocks, std::size_t count) { compress(state_, blocks, count); });

    std::array<std::uint8_t, 16> digest;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    }
    return HexEncoder::string(digest);
}

std::unique_ptr<DigestEngine> makeMD5DigestEngine() {
    return std::make_unique<MD5DigestEngine>();
}

}  // namespace orlinde
