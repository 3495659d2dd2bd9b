/*
 * Checks UTF-8 decoding, repair, encoding and conversion from UTF-16 against tables of literal
 * byte sequences. Every test walks its table and compares the result with the expected value
 * written beside the input, so a new case is one more row. The decoding table fixes what happens
 * at a single position, and the replacement table shows the same rules applied along a whole
 * string.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UTF8Encoding.h"

namespace orlinde {
namespace {

// U+FFFD in UTF-8: the payload bits F, 3F and 3D of the three bytes join to 0xFFFD.
const std::string replacement = "\xEF\xBF\xBD";

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Escapes every byte, even plain ASCII, so a failure message can show ill-formed text exactly:
// "a\x80" prints as \x61\x80.
std::string printable(const std::string& bytes) {
    std::string shown;
    for (const char byte : bytes) {
        // Backslash, x and two hex digits, plus the terminating null.
        char hex[5];
        // Without the cast, a signed char such as 0x80 would widen to FFFFFF80, and the buffer
        // would cut it to \xFF.
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(byte));
        shown += hex;
    }
    return shown;
}

TEST(UTF8Encoding, DecodesTheStepAtAPosition) {
    struct Case {
        std::string text;
        // A byte offset, not a character index, so it may fall inside a sequence: offset 1 of C3
        // A9 is a stray continuation byte.
        std::size_t position;
        UTF8Step expected;
    };
    // A failed step has this code point with length 1 and wellFormed false. A real U+FFFD in the
    // text has length 3 and wellFormed true, so the code point alone cannot tell them apart.
    constexpr char32_t bad = 0xFFFD;
    // The well-formed rows sit on the edges where the length changes, such as 0x7F/0x80 and
    // 0x7FF/0x800. Literals are split before "b" or "a" because a hex escape would swallow those
    // letters as further digits.
    const std::vector<Case> cases = {
        {"a", 0, {U'a', 1, true}},
        {std::string(1, '\0'), 0, {0, 1, true}},
        {"\x7F", 0, {0x7F, 1, true}},
        {"\xC2\x80", 0, {0x80, 2, true}},
        {"\xDF\xBF", 0, {0x7FF, 2, true}},
        {"\xE0\xA0\x80", 0, {0x800, 3, true}},
        {"\xED\x9F\xBF", 0, {0xD7FF, 3, true}},
        {"\xEE\x80\x80", 0, {0xE000, 3, true}},
        {"\xEF\xBF\xBD", 0, {0xFFFD, 3, true}},
        {"\xEF\xBF\xBF", 0, {0xFFFF, 3, true}},
        {"\xF0\x90\x80\x80", 0, {0x10000, 4, true}},
        {"\xF4\x8F\xBF\xBF", 0, {0x10FFFF, 4, true}},
        {"x\xC3\xA9y", 1, {0xE9, 2, true}},
        // Stray continuation bytes.
        {"\x80", 0, {bad, 1, false}},
        {"\xBF", 0, {bad, 1, false}},
        {"\xC3\xA9", 1, {bad, 1, false}},
        // Overlong forms.
        {"\xC0\x80", 0, {bad, 1, false}},
        {"\xC1\xBF", 0, {bad, 1, false}},
        {"\xE0\x9F\xBF", 0, {bad, 1, false}},
        {"\xF0\x8F\xBF\xBF", 0, {bad, 1, false}},
        // Surrogates.
        {"\xED\xA0\x80", 0, {bad, 1, false}},
        {"\xED\xBF\xBF", 0, {bad, 1, false}},
        // Above U+10FFFF, and bytes that never occur.
        {"\xF4\x90\x80\x80", 0, {bad, 1, false}},
        {"\xF5\x80\x80\x80", 0, {bad, 1, false}},
        {"\xFE", 0, {bad, 1, false}},
        {"\xFF", 0, {bad, 1, false}},
        // Truncated: by the end of the text or by a byte that is not a continuation.
        {"\xC3", 0, {bad, 1, false}},
        {"\xE2\x82", 0, {bad, 1, false}},
        {"\xF0\x9F\x98", 0, {bad, 1, false}},
        {"\xE2\x82"
         "b",
         0,
         {bad, 1, false}},
        {"\xF0\x9F"
         "a\x80",
         0,
         {bad, 1, false}},
        {"\xC3\xC3\xA9", 0, {bad, 1, false}},
    };
    for (const Case& c : cases) {
        const UTF8Step step = decodeUTF8At(c.text, c.position);
        EXPECT_EQ(step.codePoint, c.expected.codePoint) << printable(c.text);
        EXPECT_EQ(step.length, c.expected.length) << printable(c.text);
        EXPECT_EQ(step.wellFormed, c.expected.wellFormed) << printable(c.text);
    }
}

// Each byte that begins no well-formed sequence is one U+FFFD, as QString::fromUtf8 gives it:
// display text and the well-formed form of a name must agree.
TEST(UTF8Encoding, ReplacesEachBadByte) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // A truncated sequence counts once per byte: in F0 9F 98 the lead fails, then 9F and 98 are
    // each stray, giving three replacements.
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80",
         "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x80", replacement},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xE2\x82"
         "b",
         repeated(replacement, 2) + "b"},
        {"\xE2\x82", repeated(replacement, 2)},
        {"\xF0\x9F\x98", repeated(replacement, 3)},
        {"\xC0\x80", repeated(replacement, 2)},
        {"\xE0\x80\xAF", repeated(replacement, 3)},
        {"\xED\xA0\x80", repeated(replacement, 3)},
        {"\xED\xA0\xBD\xED\xB8\x80", repeated(replacement, 6)},  // a pair encoded separately
        {"\xF4\x90\x80\x80", repeated(replacement, 4)},
        {"\xC3\xC3\xA9", replacement + "\xC3\xA9"},
        {"\xEF\xBF\xBD", replacement},  // a replacement character already there stays one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withReplacementCharacters(c.text), c.expected) << printable(c.text);
        // Replacing a bad byte turns one byte into three, so the text equals its expected form
        // only when nothing was replaced.
        EXPECT_EQ(isWellFormedUTF8(c.text), c.text == c.expected) << printable(c.text);
    }
}

TEST(UTF8Encoding, AppendsEachCodePointLength) {
    struct Case {
        char32_t codePoint;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // No UTF-8 form: kept well-formed.
        {0xD800, replacement},
        {0xDFFF, replacement},
        {0x110000, replacement},
    };
    for (const Case& c : cases) {
        // The existing character shows that the function appends and does not overwrite.
        std::string out = "<";
        appendUTF8(c.codePoint, out);
        EXPECT_EQ(out, "<" + c.expected) << std::hex << static_cast<unsigned>(c.codePoint);
    }
}

TEST(UTF8Encoding, FromUTF16) {
    struct Case {
        std::u16string units;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {u"", std::string()},
        {u"plain", std::string("plain")},
        {u"h\u00e9llo \u20ac \u0800\u07ff",
         std::string("h\xC3\xA9llo \xE2\x82\xAC \xE0\xA0\x80\xDF\xBF")},
        {u"\U0001F600", std::string("\xF0\x9F\x98\x80")},
        {u"\U0010FFFF\U00010000", std::string("\xF4\x8F\xBF\xBF\xF0\x90\x80\x80")},
        {{u'x', char16_t(0xDC00), u'y'}, std::nullopt},
        {{char16_t(0xD83D)}, std::nullopt},
        {{u'a', char16_t(0xD83D)}, std::nullopt},
        {{char16_t(0xDE00), char16_t(0xD83D)}, std::nullopt},  // the halves the wrong way round
        {{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8FromUTF16(c.units), c.expected) << c.units.size() << " units";
    }
}

}  // namespace
}  // namespace orlinde
