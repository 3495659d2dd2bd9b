/*
 * Computes SHA-224 and SHA-256 with one shared body, since the two differ only in the initial
 * state and in how many state words are output. Bytes go from update into blocks_, which hands
 * whole blocks to compress_, the kernel chosen once in the SHA256Blocks constructor;
 * compressPortable is the plain C++ one. finalizeWords pads through blocks_, runs the last blocks
 * and writes the state as hexadecimal, which uses up the object. SHA2DigestEngine wraps either
 * class as a DigestEngine and copies it where the digest must be read without ending the run.
 */
#include "engines/sha224/SHA224.h"

#include <algorithm>
#include <cstring>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/sha224/SHA224Kernels.h"

namespace orlinde {
namespace {

// FIPS 180-4 §5.3.2: SHA-224's own initial hash value (not SHA-256's).
constexpr std::array<std::uint32_t, 8> sha224InitialState = {
    0xc1059ed8u, 0x367cd507u, 0x3070dd17u, 0xf70e5939u,
    0xffc00b31u, 0x68581511u, 0x64f98fa7u, 0xbefa4fa4u,
};

// FIPS 180-4 §5.3.3: SHA-256's.
constexpr std::array<std::uint32_t, 8> sha256InitialState = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

constexpr std::size_t blockSize = MessageBlocks::blockSize;

// n must stay within 1 to 31, as a shift by 32 is undefined; the calls here use 2 to 25.
constexpr std::uint32_t ror(std::uint32_t x, int n) noexcept {
    return (x >> n) | (x << (32 - n));
}

constexpr std::uint32_t loadBigEndian(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void compressPortable(std::uint32_t* state, const std::uint8_t* blocks,
                      std::size_t count) noexcept {
    const std::uint32_t* const K = sha224RoundConstants;
    std::array<std::uint32_t, 64> w;
    for (; count > 0; --count, blocks += blockSize) {
        for (std::size_t t = 0; t < 16; ++t) {
            w[t] = loadBigEndian(blocks + 4 * t);
        }
        // Stretches the 16 message words to 64: w[16], for instance, is built from w[14], w[9],
        // w[1] and w[0]. The last term of s0 and s1 is a plain shift, not a rotation.
        for (std::size_t t = 16; t < 64; ++t) {
            const std::uint32_t s0 = ror(w[t - 15], 7) ^ ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = ror(w[t - 2], 17) ^ ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = s1 + w[t - 7] + s0 + w[t - 16];
        }

        std::uint32_t a = state[0];
        std::uint32_t b = state[1];
        std::uint32_t c = state[2];
        std::uint32_t d = state[3];
        std::uint32_t e = state[4];
        std::uint32_t f = state[5];
        std::uint32_t g = state[6];
        std::uint32_t h = state[7];

        for (std::size_t t = 0; t < 64; ++t) {
            const std::uint32_t bigSigma1 = ror(e, 6) ^ ror(e, 11) ^ ror(e, 25);
            const std::uint32_t ch = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + bigSigma1 + ch + K[t] + w[t];
            const std::uint32_t bigSigma0 = ror(a, 2) ^ ror(a, 13) ^ ror(a, 22);
            const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = bigSigma0 + maj;
            // Moved from h downwards so that each word is read before it is overwritten: e takes
            // the old d before d takes c.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }

        // The block's result is added to the state it started from, modulo 2^32, and the next
        // block continues from the sum.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

template <typename SHA>
class SHA2DigestEngine final : public DigestEngine {
public:
    explicit SHA2DigestEngine(SHA224Variant variant) : sha_(variant) {}

    void update(ByteView bytes) override { sha_.update(bytes); }

    std::string finalizedHex() const override {
        SHA copy = sha_;
        return copy.finalize();
    }

    std::string finishedHex() override { return sha_.finalize(); }

    std::string_view implementationName() const override { return variantName(sha_.variant()); }

private:
    SHA sha_;
};

}  // namespace

namespace sha224_detail {

SHA256Blocks::SHA256Blocks(const std::array<std::uint32_t, 8>& initialState, SHA224Variant variant)
    : state_(initialState), compress_(&compressPortable), variant_(variant) {
    requireVariantRuns(variant);
#if defined(ORLINDE_ACCELERATED_ENGINES)
    // The accelerated kernels are named only in builds with this macro; elsewhere compress_ keeps
    // the portable one from the initialiser.
    switch (variant) {
        case SHA224Variant::portable:
            break;
        case SHA224Variant::avx2:
            compress_ = &sha224CompressAVX2;
            break;
        case SHA224Variant::shaExtensions:
            compress_ = &sha224CompressSHANI;
            break;
    }
#endif
}

void SHA256Blocks::update(ByteView bytes) noexcept {
    // The lambda is made anew at each call, so in a copied object it works on the copy's own
    // state_; compress_ is a plain function pointer and copies along.
    blocks_.absorb(bytes, [this](const std::uint8_t* blocks, std::size_t count) {
        compress_(state_.data(), blocks, count);
    });
}

// words may not exceed 8, as digest holds 32 bytes. SHA-224 passes 7, which drops the last state
// word and gives 28 bytes or 56 characters.
std::string SHA256Blocks::finalizeWords(std::size_t words) {
    blocks_.finish(MessageBlocks::LengthOrder::mostSignificantFirst,
                   [this](const std::uint8_t* blocks, std::size_t count) {
                       compress_(state_.data(), blocks, count);
                   });

    // Each word big-endian.
    std::array<std::uint8_t, 32> digest;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Byte 5, for example, is state_[1] >> 16, the second byte of the second word.
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
    return HexEncoder::string(ByteView(digest).first(4 * words));
}

}  // namespace sha224_detail

SHA224::SHA224() noexcept : SHA224(SHA224Variant::portable) {}

SHA224::SHA224(SHA224Variant variant) : SHA256Blocks(sha224InitialState, variant) {}

std::string SHA224::finalize() {
    return finalizeWords(7);
}

SHA256::SHA256() noexcept : SHA256(SHA224Variant::portable) {}

SHA256::SHA256(SHA224Variant variant) : SHA256Blocks(sha256InitialState, variant) {}

std::string SHA256::finalize() {
    return finalizeWords(8);
}

std::unique_ptr<DigestEngine> makeSHA224DigestEngine() {
    return makeSHA224DigestEngine(selectedVariant<SHA224Variant>());
}

std::unique_ptr<DigestEngine> makeSHA224DigestEngine(SHA224Variant variant) {
    return std::make_unique<SHA2DigestEngine<SHA224>>(variant);
}

std::unique_ptr<DigestEngine> makeSHA256DigestEngine() {
    return makeSHA256DigestEngine(selectedVariant<SHA224Variant>());
}

// SHA-256 takes a SHA224Variant too, because both algorithms run on the same kernels.
std::unique_ptr<DigestEngine> makeSHA256DigestEngine(SHA224Variant variant) {
    return std::make_unique<SHA2DigestEngine<SHA256>>(variant);
}

}  // namespace orlinde
