/*
 * Walks, checks, repairs and builds UTF-8 one code point at a time. The decoder judges a single
 * step, and the check and the repair loop over it, moving on by the step's length, which is at
 * least 1 even for a bad byte, so both loops end. The encoder serves the repair, for U+FFFD, and
 * the UTF-16 conversion, once surrogate pairs are joined. No state is kept between calls.
 */
#include "UTF8Encoding.h"

namespace orlinde {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

constexpr bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

UTF8Step decodeUTF8At(std::string_view text, std::size_t position) noexcept {
    // Length 1, not the length the lead byte announced, so that the walk resumes at the very next
    // byte: in "\xC3" followed by "A" only the C3 is lost.
    constexpr UTF8Step bad{replacementCharacter, 1, false};
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length;
    char32_t codePoint;
    // The range the second byte must fall in: narrower than 80..BF after E0, ED, F0 and F4,
    // which is what rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; they end in
    // the last branch with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return bad;
    }
    // With position below text.size() the subtraction cannot wrap. This test must come before the
    // reads below: E2 82 at the end of the text leaves 2 bytes where 3 are needed.
    if (text.size() - position < length) {
        return bad;
    }
    const auto second = static_cast<unsigned char>(text[position + 1]);
    if (second < low || second > high) {
        return bad;
    }
    // For E2 82 AC the value grows from 0x2 to 0x82 and then to 0x20AC.
    codePoint = (codePoint << 6) | (second & 0x3Fu);
    for (std::size_t i = 2; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[position + i]);
        if (!isContinuation(next)) {
            return bad;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return {codePoint, length, true};
}

bool isWellFormedUTF8(std::string_view text) noexcept {
    std::size_t position = 0;
    while (position < text.size()) {
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            ++position;
            continue;
        }
        const UTF8Step step = decodeUTF8At(text, position);
        if (!step.wellFormed) {
            return false;
        }
        position += step.length;
    }
    return true;
}

void appendUTF8(char32_t codePoint, std::string& out) {
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
        codePoint = replacementCharacter;
    }
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string withReplacementCharacters(std::string_view text) {
    if (isWellFormedUTF8(text)) {
        return std::string(text);
    }
    std::string out;
    // A replaced byte grows from one byte to three, so the extra half suffices while at most a
    // quarter of the bytes are bad; beyond that the string reallocates.
    out.reserve(text.size() + text.size() / 2);
    std::size_t position = 0;
    while (position < text.size()) {
        const UTF8Step step = decodeUTF8At(text, position);
        if (step.wellFormed) {
            out.append(text.substr(position, step.length));
        } else {
            appendUTF8(replacementCharacter, out);
        }
        position += step.length;
    }
    return out;
}

std::optional<std::string> utf8FromUTF16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            const bool pairs = codePoint <= 0xDBFF && i + 1 < units.size() &&
                               units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
            if (!pairs) {
                return std::nullopt;
            }
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        appendUTF8(codePoint, out);
    }
    return out;
}

}  // namespace orlinde
