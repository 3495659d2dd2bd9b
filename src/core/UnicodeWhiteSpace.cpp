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

}  // namespace

bool isUnicodeWhiteSpace(char32_t codePoint) noexcept {
    if (codePoint < 0x80) {
        return codePoint == 0x20 || (codePoint >= 0x09 && codePoint <= 0x0D);
    }
    return std::any_of(whiteSpaceRanges.begin(), whiteSpaceRanges.end(), [&](const Range& range) {
        return codePoint >= range.first && codePoint <= range.last;
    });
}

std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t position) noexcept {
    if (position >= text.size()) {
        return 0;
    }
    // Digests and names are mostly ASCII: spare them the decoding.
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x80) {
        return isUnicodeWhiteSpace(byte) ? 1 : 0;
    }
    const UTF8Step step = decodeUTF8At(text, position);
    return step.wellFormed && isUnicodeWhiteSpace(step.codePoint) ? step.length : 0;
}

std::size_t whiteSpaceLengthBefore(std::string_view text, std::size_t end) noexcept {
    end = std::min(end, text.size());
    // A well-formed sequence that ends exactly at `end` is the only one that can: a lead byte
    // is never a continuation of another sequence.
    for (std::size_t length = 1; length <= std::min(end, longestWhiteSpace); ++length) {
        const std::size_t start = end - length;
        const UTF8Step step = decodeUTF8At(text, start);
        if (step.wellFormed && step.length == length) {
            return isUnicodeWhiteSpace(step.codePoint) ? length : 0;
        }
    }
    return 0;
}

std::string_view trimmedWhiteSpace(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (const std::size_t length = whiteSpaceLengthAt(text, begin)) {
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = whiteSpaceLengthBefore(text, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace orlinde
