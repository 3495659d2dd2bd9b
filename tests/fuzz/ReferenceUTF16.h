#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "checksumlist/ChecksumListLoading.h"

// A second, deliberately plain reading of UTF-16 for the differential fuzz targets. It decodes
// first and scores what it decoded, where the loader scores code unit by code unit with a
// pending-surrogate flag; the two must agree on every input.
namespace orlinde::fuzz::reference {

inline std::vector<char16_t> codeUnits(std::span<const std::uint8_t> bytes, UTF16ByteOrder order) {
    std::vector<char16_t> units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned low = order == UTF16ByteOrder::littleEndian ? bytes[i] : bytes[i + 1];
        const unsigned high = order == UTF16ByteOrder::littleEndian ? bytes[i + 1] : bytes[i];
        units.push_back(static_cast<char16_t>(high * 256 + low));
    }
    return units;
}

struct Token {
    enum class Kind { unit, pair, loneHigh, loneLow };
    Kind kind;
    char32_t value;  // the code point of a unit or pair, the unit itself when lone
};

inline bool isHigh(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

inline bool isLow(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

inline std::vector<Token> decode(std::span<const char16_t> units) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < units.size()) {
        const char16_t unit = units[i];
        if (isHigh(unit) && i + 1 < units.size() && isLow(units[i + 1])) {
            const char32_t codePoint =
                0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00);
            tokens.push_back({Token::Kind::pair, codePoint});
            i += 2;
            continue;
        }
        const Token::Kind kind = isHigh(unit)  ? Token::Kind::loneHigh
                                 : isLow(unit) ? Token::Kind::loneLow
                                               : Token::Kind::unit;
        tokens.push_back({kind, unit});
        ++i;
    }
    return tokens;
}

inline bool isValid(const std::vector<Token>& tokens) {
    for (const Token& token : tokens) {
        if (token.kind == Token::Kind::loneHigh || token.kind == Token::Kind::loneLow) {
            return false;
        }
    }
    return true;
}

// Printable ASCII and white space raise the score, zeros and controls lower it, a surrogate
// pair counts +3 and a lone low surrogate -6. A lone high surrogate counts +1, and -6 more
// unless the unit after it is one of U+0000 ... U+009F (those units never look back).
inline std::int64_t score(const std::vector<Token>& tokens) {
    std::int64_t total = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& token = tokens[k];
        switch (token.kind) {
            case Token::Kind::pair:
                total += 3;
                break;
            case Token::Kind::loneLow:
                total -= 6;
                break;
            case Token::Kind::loneHigh: {
                total += 1;
                const bool forgiven = k + 1 < tokens.size() &&
                                      tokens[k + 1].kind == Token::Kind::unit &&
                                      tokens[k + 1].value <= 0x9F;
                if (!forgiven) {
                    total -= 6;
                }
                break;
            }
            case Token::Kind::unit: {
                const char32_t c = token.value;
                if (c == 0x09 || c == 0x0A || c == 0x0D) {
                    total += 4;
                } else if (c == 0) {
                    total -= 8;
                } else if (c >= 0x20 && c <= 0x7E) {
                    total += 5;
                } else if (c <= 0x9F) {
                    total -= 6;
                } else {
                    total += 1;
                }
                break;
            }
        }
    }
    return total;
}

inline std::int64_t score(std::span<const std::uint8_t> bytes, UTF16ByteOrder order) {
    const std::vector<char16_t> units = codeUnits(bytes, order);
    return score(decode(units));
}

inline std::optional<UTF16ByteOrder> detect(std::span<const std::uint8_t> prefix) {
    if (prefix.size() < 2) {
        return std::nullopt;
    }
    if (prefix[0] == 0xFF && prefix[1] == 0xFE) {
        return UTF16ByteOrder::littleEndian;
    }
    if (prefix[0] == 0xFE && prefix[1] == 0xFF) {
        return UTF16ByteOrder::bigEndian;
    }
    bool hasZero = false;
    for (const std::uint8_t byte : prefix) {
        hasZero = hasZero || byte == 0;
    }
    if (!hasZero) {
        return std::nullopt;
    }
    const std::int64_t little = score(prefix, UTF16ByteOrder::littleEndian);
    const std::int64_t big = score(prefix, UTF16ByteOrder::bigEndian);
    if (little - big >= 4) {
        return UTF16ByteOrder::littleEndian;
    }
    if (big - little >= 4) {
        return UTF16ByteOrder::bigEndian;
    }
    if ((prefix[0] == 0) != (prefix[1] == 0)) {
        return prefix[0] == 0 ? UTF16ByteOrder::bigEndian : UTF16ByteOrder::littleEndian;
    }
    return std::nullopt;
}

}  // namespace orlinde::fuzz::reference
