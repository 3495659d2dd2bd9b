/*
 * Checks how displayText turns the raw bytes of a name into a QString: each byte that is not part
 * of well-formed UTF-8 becomes one U+FFFD, and every other character stays.
 */
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "DisplayText.h"

namespace orlinde::test {
namespace {

TEST(DisplayText, ShowsEachBadByteAsReplacementAndKeepsEveryCharacter) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const QChar replacement(0xFFFD);
    const QChar byteOrderMark(0xFEFF);
    // In the third case e2 82 starts a three-byte sequence that breaks off, so two replacements
    // are expected, not one.
    const std::vector<Case> cases = {
        {"caf\xc3\xa9.txt", QStringLiteral("caf\u00e9.txt")},
        {"caf\xe9.txt", QStringLiteral("caf") + replacement + QStringLiteral(".txt")},
        {"t\xe2\x82", QStringLiteral("t") + replacement + replacement},
        // A name may begin with a byte order mark; it is shown, not swallowed.
        {"\xef\xbb\xbfname", byteOrderMark + QStringLiteral("name")},
        {"\xef\xbb\xbf\xff", QString(byteOrderMark) + replacement},
        {"", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayText(c.bytes), c.shown) << c.bytes;
    }
}

}  // namespace
}  // namespace orlinde::test
