#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ByteView.h"
#include "engines/EngineSelection.h"

namespace orlinde {

class DigestEngine;

// The implementations of CRC-32 this library can carry, slowest first. All give the same
// value; they differ in speed and in what the processor must offer. Their names and
// requirements are in EngineSelection.
enum class CRC32Variant : std::uint8_t {
    portable,       // one table lookup per byte: the reference the others are checked against
    sliced,         // sixteen bytes per step through sixteen tables, on any processor
    pclmul,         // folding by carry-less multiplication on 128-bit registers
    vpclmulAVX2,    // the same folding on 256-bit registers
    vpclmulAVX512,  // the same folding on 512-bit registers
};

template <>
struct VariantEngineOf<CRC32Variant> {
    static constexpr VariantEngine engine = VariantEngine::crc32;
};

// CRC-32 as IEEE 802.3, ZIP and zlib compute it (CRC-32/ISO-HDLC): reflected, polynomial
// 0xEDB88320 in its reflected form, initial value and final exclusive-or 0xFFFFFFFF.
// A plain value: copying it copies the whole running state.
class CRC32 {
public:
    // The portable reference.
    constexpr CRC32() noexcept = default;
    // A given variant; refused (std::invalid_argument) when it does not run here.
    explicit CRC32(CRC32Variant variant);

    // Absorbs a byte range; an empty range changes nothing. Always on the calling thread: a
    // range just read sits in this core's cache, and folding outruns the read that brought it.
    void update(ByteView bytes) noexcept;

    // The checksum of everything absorbed so far; the engine stays usable.
    constexpr std::uint32_t value() const noexcept { return ~state_; }

    constexpr CRC32Variant variant() const noexcept { return variant_; }

    // The checksum of A followed by B, from A's checksum, B's checksum and B's length: parts of
    // one input can be checksummed apart, each on a thread of its own, and joined in order.
    static std::uint32_t joined(std::uint32_t first, std::uint32_t second,
                                std::uint64_t secondLength) noexcept;
    // Absorbs a range checksummed apart, as if its bytes had gone through update.
    void absorbRange(std::uint32_t rangeValue, std::uint64_t rangeLength) noexcept {
        state_ = ~joined(value(), rangeValue, rangeLength);
    }

private:
    // Takes and returns the register before the final exclusive-or.
    using Kernel = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t) noexcept;
    static std::uint32_t updatePortable(std::uint32_t state, const std::uint8_t* data,
                                        std::size_t size) noexcept;

    std::uint32_t state_ = 0xFFFFFFFFu;
    Kernel kernel_ = &CRC32::updatePortable;
    CRC32Variant variant_ = CRC32Variant::portable;
};

// The CRC-32 engine as the pipeline drives it; the digest is value() in eight hexadecimal
// digits, most significant first. Of the variant selectedVariant() gives.
std::unique_ptr<DigestEngine> makeCRC32DigestEngine();
// The engine of a given variant; refused (std::invalid_argument) when it does not run here.
std::unique_ptr<DigestEngine> makeCRC32DigestEngine(CRC32Variant variant);

}  // namespace orlinde
