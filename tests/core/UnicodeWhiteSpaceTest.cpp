#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UTF8Encoding.h"
#include "UnicodeWhiteSpace.h"

namespace orlinde {
namespace {

TEST(UnicodeWhiteSpace, IsTheWhiteSpaceProperty) {
    const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                                          0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                                          0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Neighbours of the ranges, and characters often mistaken for white space: the Mongolian
    // vowel separator (no longer white space), zero-width space and joiners, the byte order
    // mark, the information separators 1C..1F.
    const std::vector<char32_t> others = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x21,   0x84,
                                          0x86,   0x9F,   0xA1,   0x167F, 0x1681, 0x180E, 0x1FFF,
                                          0x200B, 0x200C, 0x200D, 0x2027, 0x202A, 0x202E, 0x2030,
                                          0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
    for (const char32_t c : spaces) {
        EXPECT_TRUE(isUnicodeWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (const char32_t c : others) {
        EXPECT_FALSE(isUnicodeWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(UnicodeWhiteSpace, LengthsAtAndBefore) {
    struct Case {
        std::string text;
        std::size_t position;
        std::size_t at;      // of the code point beginning at position
        std::size_t before;  // of the code point ending just before position
    };
    const std::vector<Case> cases = {
        {"", 0, 0, 0},
        {" a", 0, 1, 0},
        {"a ", 1, 1, 0},
        {"a ", 2, 0, 1},
        {"\t\n", 1, 1, 1},
        {"\xC2\xA0x", 0, 2, 0},
        {"\xC2\xA0x", 2, 0, 2},
        {"\xC2\x85", 2, 0, 2},
        {"\xE3\x80\x80", 0, 3, 0},
        {"\xE3\x80\x80", 3, 0, 3},
        {"\xE2\x80\xA8\xE2\x80\xA9", 3, 3, 3},
        // Inside a sequence, or its bytes without their lead: no code point begins or ends
        // there.
        {"\xE3\x80\x80", 1, 0, 0},
        {"\xE3\x80\x80", 2, 0, 0},
        {"\x80\x80", 2, 0, 0},
        // Not white space, or not well-formed.
        {"\xC2\xA1", 0, 0, 0},
        {"\xC2\xA1", 2, 0, 0},
        {"\xE2\x80\x8B", 0, 0, 0},       // zero-width space
        {"\xE3\x80", 0, 0, 0},           // truncated ideographic space
        {"\xC0\xA0", 0, 0, 0},           // overlong space
        {"\xE0\x82\xA0", 3, 0, 0},       // overlong no-break space
        {"\xE3\xC2\xA0", 3, 0, 2},       // a bad byte before a no-break space
        {"\xF0\x9F\x98\x80 ", 4, 1, 0},  // a four-byte character is never white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whiteSpaceLengthAt(c.text, c.position), c.at)
            << withReplacementCharacters(c.text) << " at " << c.position;
        EXPECT_EQ(whiteSpaceLengthBefore(c.text, c.position), c.before)
            << withReplacementCharacters(c.text) << " before " << c.position;
    }
}

TEST(UnicodeWhiteSpace, Trimmed) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\r\n ", ""},
        {"\xC2\xA0\xE3\x80\x80", ""},
        {"abc", "abc"},
        {" a b ", "a b"},
        {"\xE2\x80\xA8"
         "ab\xC2\x85\xE3\x80\x80",
         "ab"},
        {"\xE2\x80\x8B"
         "a\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "a\xE2\x80\x8B"},
        {" \xFF ", "\xFF"},
        {" \x80\x80 ", "\x80\x80"},
        {" \xE3\x80 ", "\xE3\x80"},  // the truncated space's bytes are kept
        {std::string(" \0 ", 3), std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmedWhiteSpace(c.text), c.expected) << withReplacementCharacters(c.text);
    }
}

// Blanks separate the fields of a line; the white space that ends a line is no blank.
TEST(UnicodeWhiteSpace, BlanksAreTheTabAndTheSpaceSeparators) {
    const std::vector<char32_t> blanks = {0x09,   0x20,   0xA0,   0x1680, 0x2000,
                                          0x200A, 0x202F, 0x205F, 0x3000};
    const std::vector<char32_t> others = {0x0A,   0x0B,   0x0C,   0x0D,   0x85, 0x2028,
                                          0x2029, 0x200B, 0x180E, 0xFEFF, 0x41};
    for (const char32_t c : blanks) {
        EXPECT_TRUE(isUnicodeBlank(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (const char32_t c : others) {
        EXPECT_FALSE(isUnicodeBlank(c)) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(blankLengthAt("\xE3\x80\x80x", 0), 3u);
    EXPECT_EQ(blankLengthBefore("x\xC2\xA0", 3), 2u);
    EXPECT_EQ(blankLengthAt("\xE2\x80\xA8", 0), 0u);
    EXPECT_EQ(trimmedBlanks("\t\xC2\xA0 name\n"), "name\n");
    EXPECT_EQ(trimmedBlanks("\n name \t"), "\n name");
}

}  // namespace
}  // namespace orlinde
