#include "HexEncoder.h"

namespace orlinde {

std::string HexEncoder::string(ByteView bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

}  // namespace orlinde
