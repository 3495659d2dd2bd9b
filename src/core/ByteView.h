#pragma once

#include <cstdint>
#include <span>

namespace orlinde {

// A read-only range of bytes, read in place by every engine.
using ByteView = std::span<const std::uint8_t>;

}  // namespace orlinde
