#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksumlist/ChecksumList.h"

namespace orlinde {
namespace {

ChecksumListEntry entry(HashAlgorithm algorithm) {
    return {1, QStringLiteral("file"), algorithm, std::string(64, 'a')};
}

TEST(ChecksumList, JobStatesDifferByCaseAndText) {
    using State = ListEntryState;
    EXPECT_NE(State::mismatch(QStringLiteral("abc")), State::mismatch(QStringLiteral("abd")));
    EXPECT_NE(State::failed(QStringLiteral("abc")), State::mismatch(QStringLiteral("abc")));
    EXPECT_EQ(State::mismatch(QStringLiteral("abc")), State::mismatch(QStringLiteral("abc")));
    EXPECT_EQ(State(), State::queued());
}

TEST(ChecksumList, GroupAlgorithmsAreTheSetOfItsEntries) {
    const ListedFileGroup mixed{QStringLiteral("file"),
                                {entry(HashAlgorithm::sha256), entry(HashAlgorithm::blake3)}};
    EXPECT_EQ(mixed.algorithms(), (AlgorithmSet{HashAlgorithm::sha256, HashAlgorithm::blake3}));
    const ListedFileGroup twice{QStringLiteral("file"),
                                {entry(HashAlgorithm::sha256), entry(HashAlgorithm::sha256)}};
    EXPECT_EQ(twice.algorithms(), AlgorithmSet{HashAlgorithm::sha256});
    EXPECT_EQ(twice.entries.size(), 2u);
}

// Entries carry no identifier: the same line read twice is the same entry.
TEST(ChecksumList, EntriesOfTheSameLineAreEqual) {
    const ChecksumListEntry first = entry(HashAlgorithm::md5);
    ChecksumListEntry second = first;
    EXPECT_EQ(first, second);
    EXPECT_EQ(ChecksumListEntryHash{}(first), ChecksumListEntryHash{}(second));
    second.lineNumber = 2;
    EXPECT_NE(first, second);
}

TEST(ChecksumList, ListedPathsGiveBackTheirBytes) {
    struct Case {
        std::u16string path;
        std::optional<std::string> bytes;
        std::u16string shown;
    };
    const std::vector<Case> cases = {
        {u"plain/name.txt", "plain/name.txt", u"plain/name.txt"},
        {u"caf\u00E9 \U0001F600", "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600"},
        {u"\u20AC/\u007F", "\xE2\x82\xAC/\x7F", u"\u20AC/\u007F"},
        {u"caf\xDCE9.txt", "caf\xE9.txt", u"caf\uFFFD.txt"},
        {u"\xDC80\xDCFF", "\x80\xFF", u"\uFFFD\uFFFD"},
        {u"\xDCED\xDCA0\xDC80", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        // A pair whose low half lies in the kept-byte range is one character, shown as it is.
        {u"\U0001F480 \U0001F4FF", "\xF0\x9F\x92\x80 \xF0\x9F\x93\xBF", u"\U0001F480 \U0001F4FF"},
        {u"\xDC80\U0001F480\xDCFF", "\x80\xF0\x9F\x92\x80\xFF", u"\uFFFD\U0001F480\uFFFD"},
        {std::u16string(u"nul\0", 4), std::string("nul\0", 4), std::u16string(u"nul\0", 4)},
        // Surrogates that keep no byte name no file.
        {u"a\xDC7F", std::nullopt, u"a\xDC7F"},
        {u"a\xD83D", std::nullopt, u"a\xD83D"},
        {u"\xDE00"
         u"a",
         std::nullopt,
         u"\xDE00"
         u"a"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromStdU16String(c.path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(listedPathBytes(path), c.bytes);
        // Appended, the bytes follow what was there.
        std::string appended = "before/";
        EXPECT_EQ(appendListedPathBytes(path, appended), c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(appended, "before/" + *c.bytes);
        }
        EXPECT_EQ(displayedListedPath(path).toStdU16String(), c.shown);
    }
    // A pair whose low half lies in the kept-byte range is one character, not a kept byte.
    EXPECT_EQ(listedPathBytes(QString::fromStdU16String(u"\U0001F480")), "\xF0\x9F\x92\x80");
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(keptByte(keptByteCharacter(static_cast<std::uint8_t>(byte))), byte);
    }
}

// The limits these messages name are part of what the user reads.
TEST(ChecksumList, MessagesNameTheirLimits) {
    EXPECT_STREQ(
        ChecksumListReadError(ChecksumListReadError::Code::tooManyLines).what(),
        "The checksum file exceeds the 1,000,000-line limit for interactive verification.");
    EXPECT_STREQ(
        ChecksumListReadError(ChecksumListReadError::Code::manifestTooLarge).what(),
        "The checksum file exceeds the safe in-memory manifest limit (1,000,000 entries or "
        "approximately 256 MiB of retained entry data).");
    EXPECT_STREQ(ListedPathError(ListedPathError::Code::invalidPath).what(),
                 "The manifest contains a file path that cannot exist on Linux.");
}

}  // namespace
}  // namespace orlinde
