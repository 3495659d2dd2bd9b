#include "DigestText.h"

#include "UnicodeWhiteSpace.h"

namespace orlinde {

std::string normalizedHex(std::string_view text) {
    std::string hex;
    hex.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        if (const std::size_t space = whiteSpaceLengthAt(text, position)) {
            position += space;
            continue;
        }
        const char byte = text[position++];
        hex.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte);
    }
    if (hex.starts_with("0x")) {
        hex.erase(0, 2);
    }
    return hex;
}

bool isASCIIHex(std::string_view text) noexcept {
    for (const char byte : text) {
        const bool hex = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
                         (byte >= 'A' && byte <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

bool hasAtMostUTF8Bytes(std::string_view utf8, std::size_t limit) noexcept {
    return utf8.size() <= limit;
}

}  // namespace orlinde
