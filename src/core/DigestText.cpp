/*
 * Reduces pasted digests to bare lower-case text and tests the result, working directly on UTF-8
 * bytes. normalizedHex does not validate, so a caller follows it with isASCIIHex.
 */
#include "DigestText.h"

#include "UnicodeWhiteSpace.h"

namespace orlinde {

std::string normalizedHex(std::string_view text) {
    std::string hex;
    hex.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const char byte = text[position];
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // pass as ASCII.
        if (static_cast<unsigned char>(byte) < 0x80) {
            // The common case, spared the decoding: digests are ASCII.
            const bool space = byte == ' ' || (byte >= '\t' && byte <= '\r');
            if (!space) {
                hex.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                         : byte);
            }
            ++position;
        } else if (const std::size_t space = whiteSpaceLengthAt(text, position)) {
            position += space;
        } else {
            hex.push_back(byte);
            ++position;
        }
    }
    // Tested after the loop, so "0X AB" and "0 xab" both give "ab". One prefix goes: "0x0xab"
    // leaves "0xab", which isASCIIHex rejects.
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
