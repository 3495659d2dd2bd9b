#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ByteView.h"

namespace orlinde {

class DigestEngine;

// The implementations of CRC-32 this library can carry. All give the same value; they differ in
// speed and in what the processor must offer.
enum class CRC32Variant {
    portable,       // one table lookup per byte: the reference the others are checked against
    sliced,         // sixteen bytes per step through sixteen tables, on any processor
    pclmul,         // folding by carry-less multiplication on 128-bit registers
    vpclmulAVX2,    // the same folding on 256-bit registers
    vpclmulAVX512,  // the same folding on 512-bit registers
};

inline constexpr CRC32Variant crc32Variants[] = {
    CRC32Variant::portable,    CRC32Variant::sliced,        CRC32Variant::pclmul,
    CRC32Variant::vpclmulAVX2, CRC32Variant::vpclmulAVX512,
};

// The name implementationName() reports, for example "pclmul".
std::string_view crc32VariantName(CRC32Variant variant) noexcept;
// What the processor must offer, in words for messages.
std::string_view crc32VariantRequirement(CRC32Variant variant) noexcept;
// Whether this build carries the variant and this processor can run it.
bool crc32VariantRuns(CRC32Variant variant) noexcept;

// CRC-32 as IEEE 802.3, ZIP and zlib compute it (CRC-32/ISO-HDLC): reflected, polynomial
// 0xEDB88320 in its reflected form, initial value and final exclusive-or 0xFFFFFFFF.
// A plain value: copying it copies the whole running state.
class CRC32 {
public:
    // The portable reference.
    constexpr CRC32() noexcept = default;
    // A given variant, which must run here (crc32VariantRuns).
    explicit CRC32(CRC32Variant variant) noexcept;

    // Absorbs a byte range; an empty range changes nothing. Always on the calling thread: a
    // range just read sits in this core's cache, and folding outruns the read that brought it.
    void update(ByteView bytes) noexcept;

    // The checksum of everything absorbed so far; the engine stays usable.
    constexpr std::uint32_t value() const noexcept { return ~state_; }

    constexpr CRC32Variant variant() const noexcept { return variant_; }

private:
    // Takes and returns the register before the final exclusive-or.
    using Kernel = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t) noexcept;
    static std::uint32_t updatePortable(std::uint32_t state, const std::uint8_t* data,
                                        std::size_t size) noexcept;

    std::uint32_t state_ = 0xFFFFFFFFu;
    Kernel kernel_ = &CRC32::updatePortable;
    CRC32Variant variant_ = CRC32Variant::portable;
};

// The CRC-32 engine as the pipeline drives it; the digest is value() as "%08x". The fastest
// variant that runs here, or the portable reference while portableEnginesForced().
std::unique_ptr<DigestEngine> makeCRC32DigestEngine();
// The engine of a given variant, which must run here (crc32VariantRuns).
std::unique_ptr<DigestEngine> makeCRC32DigestEngine(CRC32Variant variant);

}  // namespace orlinde
