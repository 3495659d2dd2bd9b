#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ByteView.h"

namespace orlinde {

class DigestEngine;

// The implementations of the SHA-224 compression this library can carry. All give the same
// digest; they differ in speed and in what the processor must offer.
enum class SHA224Variant {
    portable,       // FIPS 180-4 as written: the reference the others are checked against
    shaExtensions,  // the x86 SHA extensions (sha256rnds2, sha256msg1, sha256msg2)
};

inline constexpr SHA224Variant sha224Variants[] = {SHA224Variant::portable,
                                                   SHA224Variant::shaExtensions};

// The name implementationName() reports, for example "sha-ni".
std::string_view sha224VariantName(SHA224Variant variant) noexcept;
// What the processor must offer, in words for messages.
std::string_view sha224VariantRequirement(SHA224Variant variant) noexcept;
// Whether this build carries the variant and this processor can run it.
bool sha224VariantRuns(SHA224Variant variant) noexcept;

// SHA-224 (FIPS 180-4). A plain value: copying it copies the whole running state, and the
// copy and the original evolve independently. All storage lives inside the value, so
// hashing allocates nothing per block.
class SHA224 {
public:
    // The portable reference.
    SHA224() noexcept;
    // A given variant, which must run here (sha224VariantRuns).
    explicit SHA224(SHA224Variant variant) noexcept;

    // Absorbs a byte range; an empty range changes nothing. Full blocks are compressed
    // straight from the caller's memory.
    void update(ByteView bytes) noexcept;

    // Pads, processes the last block(s) and returns the 56 lowercase hexadecimal characters.
    // Consumes the state: call it on a copy when the engine must stay usable.
    std::string finalize();

    SHA224Variant variant() const noexcept { return variant_; }

private:
    // Compresses `count` consecutive 64-byte blocks into the eight state words.
    using Compress = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> partial_{};
    std::size_t partialCount_ = 0;
    std::uint64_t totalBytes_ = 0;
    Compress compress_;
    SHA224Variant variant_;
};

// The SHA-224 engine as the pipeline drives it; the digest is finalize() of a copy. The
// fastest variant that runs here, or the portable reference while portableEnginesForced().
std::unique_ptr<DigestEngine> makeSHA224DigestEngine();
// The engine of a given variant, which must run here (sha224VariantRuns).
std::unique_ptr<DigestEngine> makeSHA224DigestEngine(SHA224Variant variant);

}  // namespace orlinde
