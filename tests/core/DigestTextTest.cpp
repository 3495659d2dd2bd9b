/*
 * Tables of inputs and expected results pin down how digest text is read and measured. Hex is
 * first normalized and then tested for being plain ASCII hex, two separate steps with separate
 * rules. The remaining tests cover UTF-8: whether a text fits a byte limit, and whether the bytes
 * streamed from UTF-16 equal Qt's own conversion. The tests share no state and can run in any
 * order.
 */
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "DigestText.h"
#include "UTF8Encoding.h"

namespace orlinde {
namespace {

TEST(DigestText, NormalizedHex) {
    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    // White space goes first, then one leading prefix, then case: "  0x12 34" loses its blanks,
    // starts with 0x and ends as 1234, while "0x0xab" keeps its second prefix.
    const std::vector<Case> cases = {
        {u" AB cd\tEF\n", u"abcdef"},
        {u"0XABCD", u"abcd"},
        {u"0x0xab", u"0xab"},
        {u"  0x12 34", u"1234"},
        {u"12 0x34", u"120x34"},  // the prefix counts only at the start
        {u"\u00a0ab\u2028cd\u2029", u"abcd"},
        {u"xyz", u"xyz"},  // nothing else is removed
        {u"", u""},
        {u"\u0130",
         QString::fromUtf16(u"\u0130").toLower().toStdU16String()},  // full Unicode lower case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedHex(QStringView(c.text)).toStdU16String(), c.expected)
            << QString::fromStdU16String(c.text).toStdString();
    }
}

TEST(DigestText, IsASCIIHex) {
    struct Case {
        std::u16string text;
        bool expected;
    };
    // Empty text passes, so a caller that needs digits has to check for that itself. The last text
    // is given its length, since a plain literal would end at the null character and look like
    // valid hex.
    const std::vector<Case> cases = {
        {u"", true},
        {u"0123456789abcdefABCDEF", true},
        {u"g", false},
        {u"12 34", false},
        {u"\u00e9", false},
        {u"\uff10", false},
        {std::u16string(u"ab\0", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isASCIIHex(QStringView(c.text)), c.expected)
            << QString::fromStdU16String(c.text).toStdString();
    }
}

TEST(DigestText, HasAtMostUTF8Bytes) {
    const std::u16string loneSurrogate = {u'a', char16_t(0xD800), u'b'};  // encoded as a?b
    struct Case {
        std::u16string text;
        qsizetype limit;
        bool expected;
    };
    // Limits come in pairs, one byte short and exact: 500 euro signs of three bytes each need
    // 1500. A surrogate pair counts as one character of four bytes, and a negative limit refuses
    // even empty text.
    const std::vector<Case> cases = {
        {u"", 0, true},
        {u"", -1, false},
        {u"\u00e9", 1, false},
        {u"\u00e9", 2, true},
        {u"\U0001F600", 3, false},
        {u"\U0001F600", 4, true},
        {loneSurrogate, 2, false},
        {loneSurrogate, 3, true},
        {std::u16string(1000, u'x'), 999, false},
        {std::u16string(1000, u'x'), 1000, true},
        {std::u16string(500, u'\u20ac'), 1499, false},
        {std::u16string(500, u'\u20ac'), 1500, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasAtMostUTF8Bytes(QStringView(c.text), c.limit), c.expected)
            << "limit " << c.limit << " size " << c.text.size();
    }
    // Text that is already UTF-8 is measured by its bytes, so this single character counts as two.
    EXPECT_TRUE(hasAtMostUTF8Bytes(std::string_view("\xc3\xa9"), 2));
    EXPECT_FALSE(hasAtMostUTF8Bytes(std::string_view("\xc3\xa9"), 1));
    EXPECT_FALSE(hasAtMostUTF8Bytes(std::string_view(""), -1));
}

// The streamed UTF-8 form must be byte for byte what Qt produces, unpaired surrogates included,
// or a text would hash differently from its saved form.
TEST(DigestText, StreamedUTF8MatchesQt) {
    // In the last text a high surrogate stands before a complete pair: only the first unit may be
    // replaced, and the pair after it must still come out as one character.
    const std::vector<std::u16string> texts = {
        u"",
        u"plain",
        u"h\u00e9llo \u20ac \U0001F600 \u0800\u07ff",
        {u'x', char16_t(0xDC00), u'y'},
        {char16_t(0xD83D)},
        {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
    };
    for (const std::u16string& text : texts) {
        std::string streamed;
        forEachUTF8CodePoint(QStringView(text), [&](const std::uint8_t* bytes, std::size_t count) {
            streamed.append(reinterpret_cast<const char*>(bytes), count);
            return true;
        });
        EXPECT_EQ(streamed, QString::fromStdU16String(text).toUtf8().toStdString());
    }
}

}  // namespace
}  // namespace orlinde
