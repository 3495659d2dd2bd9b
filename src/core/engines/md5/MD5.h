#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ByteView.h"
#include "engines/MessageBlocks.h"

namespace orlinde {

class DigestEngine;

// MD5 (RFC 1321), in portable C++: each step depends on the one before, so no instruction set
// makes it faster, and a run on one small file need not load a digest library for it. A plain
// value: copying it copies the whole running state. All storage lives inside the value.
class MD5 {
public:
    MD5() noexcept;

    // Absorbs a byte range; full blocks are compressed straight from the caller's memory.
    void update(ByteView bytes) noexcept;

    // Pads, processes the last block(s) and returns the 32 lowercase hexadecimal characters.
    // Consumes the state: call it on a copy when the engine must stay usable.
    std::string finalize();

private:
    std::array<std::uint32_t, 4> state_;
    MessageBlocks blocks_;
};

// The MD5 engine as the pipeline drives it; the digest is finalize() of a copy.
std::unique_ptr<DigestEngine> makeMD5DigestEngine();

}  // namespace orlinde
