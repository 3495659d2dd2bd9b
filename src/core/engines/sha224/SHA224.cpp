#include "engines/sha224/SHA224.h"

#include <algorithm>
#include <cstring>

#include "engines/DigestEngine.h"

namespace orlinde {
namespace {

// FIPS 180-4 §4.2.2: the constants SHA-224 shares with SHA-256.
constexpr std::array<std::uint32_t, 64> K = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u,
};

// FIPS 180-4 §5.3.2: SHA-224's own initial hash value (not SHA-256's).
constexpr std::array<std::uint32_t, 8> initialState = {
    0xc1059ed8u, 0x367cd507u, 0x3070dd17u, 0xf70e5939u,
    0xffc00b31u, 0x68581511u, 0x64f98fa7u, 0xbefa4fa4u,
};

constexpr std::size_t blockSize = 64;

constexpr std::uint32_t ror(std::uint32_t x, int n) noexcept {
    return (x >> n) | (x << (32 - n));
}

constexpr std::uint32_t loadBigEndian(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

class SHA224DigestEngine final : public DigestEngine {
public:
    void update(ByteView bytes) override { sha_.update(bytes); }

    std::string finalizedHex() const override {
        SHA224 copy = sha_;
        return copy.finalize();
    }

    std::string_view implementationName() const override { return "portable"; }

private:
    SHA224 sha_;
};

}  // namespace

SHA224::SHA224() noexcept : state_(initialState) {}

void SHA224::update(ByteView bytes) noexcept {
    if (bytes.empty()) {
        return;
    }
    totalBytes_ += bytes.size();

    if (partialCount_ != 0) {
        const std::size_t taken = std::min(bytes.size(), blockSize - partialCount_);
        std::memcpy(partial_.data() + partialCount_, bytes.data(), taken);
        partialCount_ += taken;
        bytes = bytes.subspan(taken);
        if (partialCount_ == blockSize) {
            processBlock(partial_.data());
            partialCount_ = 0;
        }
        if (bytes.empty()) {
            return;
        }
    }

    // Whole blocks are compressed where they lie; only the tail is copied.
    while (bytes.size() >= blockSize) {
        processBlock(bytes.data());
        bytes = bytes.subspan(blockSize);
    }

    if (!bytes.empty()) {
        std::memcpy(partial_.data(), bytes.data(), bytes.size());
        partialCount_ = bytes.size();
    }
}

void SHA224::processBlock(const std::uint8_t* block) noexcept {
    std::array<std::uint32_t, 64>& w = words_;
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = loadBigEndian(block + 4 * t);
    }
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = ror(w[t - 15], 7) ^ ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = ror(w[t - 2], 17) ^ ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = s1 + w[t - 7] + s0 + w[t - 16];
    }

    std::uint32_t a = state_[0];
    std::uint32_t b = state_[1];
    std::uint32_t c = state_[2];
    std::uint32_t d = state_[3];
    std::uint32_t e = state_[4];
    std::uint32_t f = state_[5];
    std::uint32_t g = state_[6];
    std::uint32_t h = state_[7];

    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t bigSigma1 = ror(e, 6) ^ ror(e, 11) ^ ror(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + bigSigma1 + ch + K[t] + w[t];
        const std::uint32_t bigSigma0 = ror(a, 2) ^ ror(a, 13) ^ ror(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = bigSigma0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

std::string SHA224::finalize() {
    // Pending bytes, 0x80, zeros up to 56 mod 64, then the bit length: one block, or two
    // when 56 or more bytes were pending and the length no longer fits after them.
    std::array<std::uint8_t, 2 * blockSize> tail{};
    std::memcpy(tail.data(), partial_.data(), partialCount_);
    tail[partialCount_] = 0x80;
    const std::size_t tailSize = partialCount_ < 56 ? blockSize : 2 * blockSize;
    const std::uint64_t bitCount = totalBytes_ * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
    }
    for (std::size_t offset = 0; offset < tailSize; offset += blockSize) {
        processBlock(tail.data() + offset);
    }

    // SHA-224 is the first seven words of the final state.
    std::string hex(56, '0');
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 7; ++i) {
        for (std::size_t nibble = 0; nibble < 8; ++nibble) {
            hex[8 * i + nibble] = digits[(state_[i] >> (28 - 4 * nibble)) & 0xFu];
        }
    }
    return hex;
}

std::unique_ptr<DigestEngine> makeSHA224DigestEngine() {
    return std::make_unique<SHA224DigestEngine>();
}

}  // namespace orlinde
