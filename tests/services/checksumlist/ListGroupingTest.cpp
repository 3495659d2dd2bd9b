#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashAlgorithm.h"
#include "checksumlist/ChecksumList.h"
#include "checksumlist/ListGrouping.h"

namespace orlinde::ChecksumListService {
namespace {

using namespace Qt::StringLiterals;
using Kind = ListGroupingKey::Kind;

const QString composedCafe = u"caf\u00e9"_s;
const QString decomposedCafe = u"cafe\u0301"_s;

std::vector<ChecksumListEntry> entriesFor(
    const std::vector<std::pair<QString, HashAlgorithm>>& lines) {
    std::vector<ChecksumListEntry> entries;
    std::int64_t lineNumber = 0;
    for (const auto& [path, algorithm] : lines) {
        ++lineNumber;
        entries.push_back({lineNumber, path, algorithm,
                           std::string(static_cast<std::size_t>(algorithm.hexLength()), 'a')});
    }
    return entries;
}

std::vector<std::int64_t> lineNumbersOf(const ListedFileGroup& group) {
    std::vector<std::int64_t> numbers;
    for (const ChecksumListEntry& entry : group.entries) {
        numbers.push_back(entry.lineNumber);
    }
    return numbers;
}

TEST(ManifestGroupingKeys, PathsAreNormalisedOnlyWhereThatIsSafe) {
    struct Case {
        QString path;
        Kind kind;
        QString text;
    };
    const std::vector<Case> cases = {
        {u"a/b"_s, Kind::normalized, u"a/b"_s},
        {u"./a/b"_s, Kind::normalized, u"a/b"_s},
        {u"a//b/"_s, Kind::normalized, u"a/b"_s},
        {u"a/./c/../b"_s, Kind::normalized, u"a/b"_s},
        {u"../a"_s, Kind::raw, u"../a"_s},
        {u"a/../../b"_s, Kind::raw, u"a/../../b"_s},
        {u"."_s, Kind::raw, u"."_s},
        {u"a/.."_s, Kind::raw, u"a/.."_s},
        {QString(), Kind::raw, QString()},
        {u"/etc/hosts"_s, Kind::raw, u"/etc/hosts"_s},
        {u"a/"_s + QChar(u'\0') + u"/b"_s, Kind::raw, u"a/"_s + QChar(u'\0') + u"/b"_s},
        {u"a/b"_s + QChar(u'\0'), Kind::raw, u"a/b"_s + QChar(u'\0')},
        {u"a/b/"_s, Kind::normalized, u"a/b"_s},
        {u".a/..b/..."_s, Kind::normalized, u".a/..b/..."_s},
        {u"dir\\.\\a.txt"_s, Kind::normalized, u"dir\\.\\a.txt"_s},
        {u"..\\x"_s, Kind::normalized, u"..\\x"_s},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path.toStdString());
        const ListGroupingKey key = manifestGroupingKey(testCase.path);
        EXPECT_EQ(key.kind, testCase.kind);
        EXPECT_EQ(key.text, testCase.text);
    }
}

TEST(ManifestGroupingKeys, EqualOnlyForTheSameCaseAndTheSameCodeUnits) {
    const ListGroupingKeyHash hash;
    EXPECT_EQ(manifestGroupingKey(u"x/./a"_s), manifestGroupingKey(u"x//a"_s));
    EXPECT_EQ(hash(manifestGroupingKey(u"x/./a"_s)), hash(manifestGroupingKey(u"x//a"_s)));
    EXPECT_NE(ListGroupingKey::normalized(u"a"_s), ListGroupingKey::raw(u"a"_s));
    // Linux keeps both spellings as two files, so they must not share one verdict.
    EXPECT_NE(manifestGroupingKey(composedCafe), manifestGroupingKey(decomposedCafe));
    EXPECT_NE(manifestGroupingKey(u"A/b"_s), manifestGroupingKey(u"a/b"_s));
}

TEST(ListGrouping, NamesThatDifferInAByteThatIsNotUTF8AreTwoFiles) {
    // caf\xE9, caf\xE8 and the UTF-8 café are three names on Linux.
    const QString latin1Cafe = u"caf"_s + keptByteCharacter(0xE9);
    const QString otherCafe = u"caf"_s + keptByteCharacter(0xE8);
    const std::vector<ChecksumListEntry> entries = entriesFor({
        {latin1Cafe, HashAlgorithm::sha256},
        {otherCafe, HashAlgorithm::sha256},
        {composedCafe, HashAlgorithm::sha256},
        {u"./"_s + latin1Cafe, HashAlgorithm::md5},
    });
    const std::vector<ListedFileGroup> groups = groupEntries(entries, {});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(listedPathBytes(groups[0].relativePath), "caf\xE9");
    EXPECT_EQ(lineNumbersOf(groups[0]), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(listedPathBytes(groups[1].relativePath), "caf\xE8");
    EXPECT_EQ(listedPathBytes(groups[2].relativePath), "caf\xC3\xA9");
}

TEST(ListGrouping, GroupsFollowTheFirstLineThatNamesEachFile) {
    const std::vector<ChecksumListEntry> entries = entriesFor({
        {u"./a/b"_s, HashAlgorithm::sha256},       // 1
        {u"A/b"_s, HashAlgorithm::sha256},         // 2
        {u"a//b"_s, HashAlgorithm::blake3},        // 3
        {u"dir\\a.txt"_s, HashAlgorithm::md5},     // 4
        {u"dir/a.txt"_s, HashAlgorithm::md5},      // 5
        {u"a/./c/../b"_s, HashAlgorithm::sha256},  // 6, a duplicate of line 1
        {composedCafe, HashAlgorithm::crc32},      // 7
        {decomposedCafe, HashAlgorithm::crc32},    // 8
        {u"../a"_s, HashAlgorithm::sha1},          // 9
        {u"a/../../a"_s, HashAlgorithm::sha1},     // 10: escapes, so not grouped with 9
        {QString(), HashAlgorithm::sha1},          // 11
        {u"/etc/hosts"_s, HashAlgorithm::sha1},    // 12
        {u"a/b"_s, HashAlgorithm::sha512},         // 13
        {QString(), HashAlgorithm::sha224},        // 14
    });
    const std::vector<ListedFileGroup> groups = groupEntries(entries, {});

    struct Expected {
        QString relativePath;
        std::vector<std::int64_t> lines;
    };
    const std::vector<Expected> expected = {
        {u"./a/b"_s, {1, 3, 6, 13}},
        {u"A/b"_s, {2}},
        {u"dir\\a.txt"_s, {4}},
        {u"dir/a.txt"_s, {5}},
        {composedCafe, {7}},
        {decomposedCafe, {8}},
        {u"../a"_s, {9}},
        {u"a/../../a"_s, {10}},
        {QString(), {11, 14}},
        {u"/etc/hosts"_s, {12}},
    };
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groups[i].relativePath, expected[i].relativePath);
        EXPECT_EQ(lineNumbersOf(groups[i]), expected[i].lines);
    }
    EXPECT_EQ(groups[0].entries[2], entries[5]);
    EXPECT_EQ(groups[0].algorithms(),
              AlgorithmSet({HashAlgorithm::sha256, HashAlgorithm::blake3, HashAlgorithm::sha512}));
}

TEST(ListGrouping, EmptyListGivesNoGroups) {
    EXPECT_TRUE(groupEntries({}, {}).empty());
}

TEST(ListGrouping, CancelledGroupingEndsWithCancellation) {
    std::stop_source source;
    source.request_stop();
    const std::vector<ChecksumListEntry> entries = entriesFor({{u"a"_s, HashAlgorithm::sha256}});
    EXPECT_THROW(groupEntries(entries, source.get_token()), CancellationError);
    EXPECT_THROW(groupEntries({}, source.get_token()), CancellationError);
}

}  // namespace
}  // namespace orlinde::ChecksumListService
