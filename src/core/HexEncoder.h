#pragma once

#include <string>
#include <string_view>

#include "ByteView.h"

namespace orlinde {

struct HexEncoder {
    static constexpr std::string_view digits = "0123456789abcdef";

    // Two lowercase hexadecimal digits per byte, high four bits first.
    static std::string string(ByteView bytes);
};

}  // namespace orlinde
