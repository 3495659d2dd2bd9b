#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ByteView.h"
#include "engines/EngineSelection.h"
#include "engines/MessageBlocks.h"

namespace orlinde {

class DigestEngine;

// The implementations of the SHA-224 compression this library can carry, slowest first. All
// give the same digest; they differ in speed and in what the processor must offer. Their
// names and requirements are in EngineSelection.
enum class SHA224Variant : std::uint8_t {
    portable,       // FIPS 180-4 as written: the reference the others are checked against
    avx2,           // the message schedule of two blocks at once on AVX2, rotations by BMI2
    shaExtensions,  // the x86 SHA extensions (sha256rnds2, sha256msg1, sha256msg2)
};

template <>
struct VariantEngineOf<SHA224Variant> {
    static constexpr VariantEngine engine = VariantEngine::sha224;
};

namespace sha224_detail {
// What SHA-224 and SHA-256 share: the message blocks, their compression and the padding. A
// plain value: copying it copies the whole running state, and the copy and the original evolve
// independently. All storage lives inside the value, so hashing allocates nothing per block.
class SHA256Blocks {
public:
    // Absorbs a byte range; an empty range changes nothing. Full blocks are compressed
    // straight from the caller's memory.
    void update(ByteView bytes) noexcept;

    SHA224Variant variant() const noexcept { return variant_; }

protected:
    // Refused (std::invalid_argument) when the variant does not run here.
    SHA256Blocks(const std::array<std::uint32_t, 8>& initialState, SHA224Variant variant);

    // Pads, processes the last block(s) and returns the first `words` words of the final
    // state as lowercase hexadecimal text. Consumes the state.
    std::string finalizeWords(std::size_t words);

private:
    // Compresses `count` consecutive 64-byte blocks into the eight state words.
    using Compress = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept;

    std::array<std::uint32_t, 8> state_;
    MessageBlocks blocks_;
    Compress compress_;
    SHA224Variant variant_;
};
}  // namespace sha224_detail

// SHA-224 (FIPS 180-4).
class SHA224 : public sha224_detail::SHA256Blocks {
public:
    // The portable reference.
    SHA224() noexcept;
    // A given variant; refused (std::invalid_argument) when it does not run here.
    explicit SHA224(SHA224Variant variant);

    // The 56 lowercase hexadecimal characters. Consumes the state: call it on a copy when the
    // engine must stay usable.
    std::string finalize();
};

// SHA-256 (FIPS 180-4): the same compression from its own initial hash value, and all eight
// words of the final state. It runs the variant SHA-224 would, and is forced with it.
class SHA256 : public sha224_detail::SHA256Blocks {
public:
    SHA256() noexcept;
    explicit SHA256(SHA224Variant variant);

    // The 64 lowercase hexadecimal characters; consumes the state as SHA224's does.
    std::string finalize();
};

// The SHA-224 engine as the pipeline drives it; the digest is finalize() of a copy. Of the
// variant selectedVariant() gives.
std::unique_ptr<DigestEngine> makeSHA224DigestEngine();
// The engine of a given variant; refused (std::invalid_argument) when it does not run here.
std::unique_ptr<DigestEngine> makeSHA224DigestEngine(SHA224Variant variant);

// The same for SHA-256.
std::unique_ptr<DigestEngine> makeSHA256DigestEngine();
std::unique_ptr<DigestEngine> makeSHA256DigestEngine(SHA224Variant variant);

}  // namespace orlinde
