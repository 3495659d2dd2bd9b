#pragma once

#include <cstdint>
#include <memory>

#include "ByteView.h"

namespace orlinde {

class DigestEngine;

// CRC-32 as IEEE 802.3, ZIP and zlib compute it (CRC-32/ISO-HDLC): reflected, polynomial
// 0xEDB88320 in its reflected form, initial value and final exclusive-or 0xFFFFFFFF.
// A plain value: copying it copies the whole running state.
class CRC32 {
public:
    constexpr CRC32() noexcept = default;

    // Absorbs a byte range; an empty range changes nothing.
    void update(ByteView bytes) noexcept;

    // The checksum of everything absorbed so far; the engine stays usable.
    constexpr std::uint32_t value() const noexcept { return ~state_; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

// The CRC-32 engine as the pipeline drives it; the digest is value() as "%08x".
std::unique_ptr<DigestEngine> makeCRC32DigestEngine();

}  // namespace orlinde
