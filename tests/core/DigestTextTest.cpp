#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestText.h"
#include "UTF8Encoding.h"

namespace orlinde {
namespace {

TEST(DigestText, NormalizedHex) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {" AB cd\tEF\n", "abcdef"},
        {"0XABCD", "abcd"},
        {"0x0xab", "0xab"},
        {"  0x12 34", "1234"},
        {"12 0x34", "120x34"},  // the prefix counts only at the start
        {"\u00a0ab\u2028cd\u2029", "abcd"},
        {"\u3000\u0085"
         "0x"
         "\u205f"
         "AB",
         "ab"},          // the prefix counts once white space is gone
        {"xyz", "xyz"},  // nothing else is removed
        {"", ""},
        // Only ASCII letters change case; other characters and bad bytes stay as their bytes.
        {"\u0130", "\u0130"},
        {"\u00c4B\u00e4", "\u00c4b\u00e4"},
        {"A\xFF B\xE3\x80",
         "a\xFF"
         "b\xE3\x80"},
        {"\xE2\x80\x8B"
         "ab",
         "\xE2\x80\x8B"
         "ab"},  // zero-width space is not white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedHex(c.text), c.expected) << withReplacementCharacters(c.text);
    }
}

TEST(DigestText, IsASCIIHex) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"0123456789abcdefABCDEF", true},
        {"g", false},
        {"12 34", false},
        {"\u00e9", false},
        {"\uff10", false},
        {std::string("ab\0", 3), false},
        {"ab\xE6", false},  // a byte whose low bits would read as "f"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isASCIIHex(c.text), c.expected) << withReplacementCharacters(c.text);
    }
}

TEST(DigestText, HasAtMostUTF8Bytes) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", 0, true},
        {"\xc3\xa9", 1, false},
        {"\xc3\xa9", 2, true},
        {"\xF0\x9F\x98\x80", 3, false},
        {"\xF0\x9F\x98\x80", 4, true},
        {std::string(1000, 'x'), 999, false},
        {std::string(1000, 'x'), 1000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasAtMostUTF8Bytes(c.text, c.limit), c.expected)
            << "limit " << c.limit << " size " << c.text.size();
    }
}

}  // namespace
}  // namespace orlinde
