#include "HexEncoder.h"

namespace orlinde {

std::string HexEncoder::string(ByteView bytes) {
    // Sized once and written by index: appending digit by digit costs several times more.
    std::string text(2 * bytes.size(), '\0');
    std::size_t at = 0;
    for (std::uint8_t byte : bytes) {
        text[at++] = digits[byte >> 4];
        text[at++] = digits[byte & 15];
    }
    return text;
}

}  // namespace orlinde
