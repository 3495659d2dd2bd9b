#include "UnicodeWhiteSpace.h"

#include <algorithm>
#include <array>

#include "UTF8Encoding.h"

namespace orlinde {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Every code point with the White_Space property; the set has been stable since Unicode 6.3
// took U+180E out of it.
constexpr std::array<Range, 10> whiteSpaceRanges = {{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

// The longest UTF-8 form of a white-space code point.
constexpr std::size_t longestWhiteSpace = 3;

// The byte length of the code point that begins at text[position] when it has the property.
template <typename Property>
std::size_t lengthAt(std::string_view text, std::size_t position, Property has) noexcept {
    if (position >= text.size()) {
        return 0;
    }
    // Digests and names are mostly ASCII: spare them the decoding.
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x80) {
        return has(byte) ? 1 : 0;
    }
    const UTF8Step step = decodeUTF8At(text, position);
    return step.wellFormed && has(step.codePoint) ? step.length : 0;
}

template <typename Property>
std::size_t lengthBefore(std::string_view text, std::size_t end, Property has) noexcept {
    end = std::min(end, text.size());
    // A well-formed sequence that ends exactly at `end` is the only one that can: a lead byte
    // is never a continuation of another sequence.
    for (std::size_t length = 1; length <= std::min(end, longestWhiteSpace); ++length) {
        const std::size_t start = end - length;
        const UTF8Step step = decodeUTF8At(text, start);
        if (step.wellFormed && step.length == length) {
            return has(step.codePoint) ? length : 0;
        }
    }
    return 0;
}

template <typename Property>
std::string_view trimmed(std::string_view text, Property has) noexcept {
    std::size_t begin = 0;
    while (const std::size_t length = lengthAt(text, begin, has)) {
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = lengthBefore(text, end, has);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

bool isUnicodeWhiteSpace(char32_t codePoint) noexcept {
    if (codePoint < 0x80) {
        return codePoint == 0x20 || (codePoint >= 0x09 && codePoint <= 0x0D);
    }
    return std::any_of(whiteSpaceRanges.begin(), whiteSpaceRanges.end(), [&](const Range& range) {
        return codePoint >= range.first && codePoint <= range.last;
    });
}

bool isUnicodeBlank(char32_t codePoint) noexcept {
    return codePoint == 0x09 || codePoint == 0x20 || codePoint == 0xA0 || codePoint == 0x1680 ||
           (codePoint >= 0x2000 && codePoint <= 0x200A) || codePoint == 0x202F ||
           codePoint == 0x205F || codePoint == 0x3000;
}

std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t position) noexcept {
    return lengthAt(text, position, isUnicodeWhiteSpace);
}

std::size_t whiteSpaceLengthBefore(std::string_view text, std::size_t end) noexcept {
    return lengthBefore(text, end, isUnicodeWhiteSpace);
}

std::string_view trimmedWhiteSpace(std::string_view text) noexcept {
    return trimmed(text, isUnicodeWhiteSpace);
}

std::size_t blankLengthAt(std::string_view text, std::size_t position) noexcept {
    return lengthAt(text, position, isUnicodeBlank);
}

std::size_t blankLengthBefore(std::string_view text, std::size_t end) noexcept {
    return lengthBefore(text, end, isUnicodeBlank);
}

std::string_view trimmedBlanks(std::string_view text) noexcept {
    return trimmed(text, isUnicodeBlank);
}

}  // namespace orlinde
