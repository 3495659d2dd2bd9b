// The UTF-16 forms of the core's text routines, kept for the callers that still hold QString.

#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "DigestText.h"
#include "HashAlgorithm.h"
#include "UTF8Encoding.h"

namespace orlinde {
namespace {

TEST(QtTextBridge, NormalizedHexKeepsItsUnicodeRules) {
    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {u" AB cd\tEF\n", u"abcdef"},
        {u"0x0xab", u"0xab"},
        {u"\u00a0ab\u2028cd\u2029", u"abcd"},
        {u"\u0130",
         QString::fromUtf16(u"\u0130").toLower().toStdU16String()},  // full Unicode lower case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedHex(QStringView(c.text)).toStdU16String(), c.expected)
            << QString::fromStdU16String(c.text).toStdString();
    }
    EXPECT_TRUE(isASCIIHex(QStringView(u"09afAF")));
    EXPECT_FALSE(isASCIIHex(QStringView(u"\uff10")));
}

TEST(QtTextBridge, HasAtMostUTF8Bytes) {
    const std::u16string loneSurrogate = {u'a', char16_t(0xD800), u'b'};  // encoded as a?b
    struct Case {
        std::u16string text;
        qsizetype limit;
        bool expected;
    };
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
}

// The streamed UTF-8 form must be byte for byte what Qt produces, unpaired surrogates included,
// or a text would hash differently from its saved form.
TEST(QtTextBridge, StreamedUTF8MatchesQt) {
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
        const std::string qt = QString::fromStdU16String(text).toUtf8().toStdString();
        EXPECT_EQ(streamed, qt);
        EXPECT_EQ(utf8ByteCount(QStringView(text)), static_cast<std::int64_t>(qt.size()));
    }
}

// The UTF-16 forms agree with the UTF-8 ones, except that their names are upper-cased by
// Unicode's rules, as they always were.
TEST(QtTextBridge, AlgorithmFormsAgreeWithTheUTF8Ones) {
    struct Case {
        std::u16string text;
        std::vector<HashAlgorithm> detected;
        std::optional<HashAlgorithm> named;
    };
    const std::vector<Case> cases = {
        {u" 0X" + std::u16string(8, u'A') + u"\u3000", {HashAlgorithm::crc32}, std::nullopt},
        {std::u16string(64, u'0'), {HashAlgorithm::sha256, HashAlgorithm::blake3}, std::nullopt},
        {u"sha-256", {}, HashAlgorithm::sha256},
        {u"b3", {}, HashAlgorithm::blake3},
        {u"\u017fha256", {}, HashAlgorithm::sha256},
        {{u'm', u'd', u'5', char16_t(0xD800)}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string shown = QString::fromStdU16String(c.text).toStdString();
        EXPECT_EQ(HashAlgorithm::detect(QStringView(c.text)), c.detected) << shown;
        EXPECT_EQ(HashAlgorithm::manifestName(QStringView(c.text)), c.named) << shown;
    }
}

}  // namespace
}  // namespace orlinde
