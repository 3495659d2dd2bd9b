#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ByteView.h"

namespace orlinde {

class DigestEngine;

// SHA-224 (FIPS 180-4). A plain value: copying it copies the whole running state, and the
// copy and the original evolve independently. All storage lives inside the value, so
// hashing allocates nothing per block.
class SHA224 {
public:
    SHA224() noexcept;

    // Absorbs a byte range; an empty range changes nothing. Full blocks are compressed
    // straight from the caller's memory.
    void update(ByteView bytes) noexcept;

    // Pads, processes the last block(s) and returns the 56 lowercase hexadecimal characters.
    // Consumes the state: call it on a copy when the engine must stay usable.
    std::string finalize();

private:
    void processBlock(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> partial_{};
    std::size_t partialCount_ = 0;
    std::array<std::uint32_t, 64> words_{};
    std::uint64_t totalBytes_ = 0;
};

// The SHA-224 engine as the pipeline drives it; the digest is finalize() of a copy.
std::unique_ptr<DigestEngine> makeSHA224DigestEngine();

}  // namespace orlinde
