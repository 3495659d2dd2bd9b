/*
 * Checks how listed paths are turned into grouping keys and how entries with equal keys are
 * gathered into one group per file. The key tests come first, because grouping rests on them: a
 * path is either normalised or kept raw, and that kind is part of the key. The grouping tests then
 * number their lines from 1 and read the result back as line numbers, which shows both the order
 * of the groups and the order inside each. Everything works on strings alone, so none of the named
 * files has to exist.
 */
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

using namespace std::string_literals;
using Kind = ListGroupingKey::Kind;

// Both display as the same word but differ in bytes: U+00E9 is C3 A9, five bytes in all, while "e"
// with U+0301 is 65 CC 81, six bytes in all.
const std::string composedCafe = "caf\u00e9"s;
const std::string decomposedCafe = "cafe\u0301"s;

// Numbers the lines from 1 in the order given and gives each entry a digest of the length its
// algorithm calls for, so a test has to state just the path and the algorithm.
std::vector<ChecksumListEntry> entriesFor(
    const std::vector<std::pair<std::string, HashAlgorithm>>& lines) {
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
        std::string path;
        Kind kind;
        std::string text;
    };
    // In "a/./c/../b" the "." is dropped and ".." cancels "c", which leaves "a/b". In "a/../../b"
    // the first ".." uses up "a" and the second has nothing left to cancel, so the path stays raw,
    // as do paths that come down to nothing, absolute paths and those with a NUL. A backslash is
    // an ordinary character here, so "..\x" is one name and not a step upwards.
    const std::vector<Case> cases = {
        {"a/b"s, Kind::normalized, "a/b"s},
        {"./a/b"s, Kind::normalized, "a/b"s},
        {"a//b/"s, Kind::normalized, "a/b"s},
        {"a/./c/../b"s, Kind::normalized, "a/b"s},
        {"../a"s, Kind::raw, "../a"s},
        {"a/../../b"s, Kind::raw, "a/../../b"s},
        {"."s, Kind::raw, "."s},
        {"a/.."s, Kind::raw, "a/.."s},
        {std::string(), Kind::raw, std::string()},
        {"/etc/hosts"s, Kind::raw, "/etc/hosts"s},
        {"a/"s + '\0' + "/b"s, Kind::raw, "a/"s + '\0' + "/b"s},
        {"a/b"s + '\0', Kind::raw, "a/b"s + '\0'},
        {"a/b/"s, Kind::normalized, "a/b"s},
        {".a/..b/..."s, Kind::normalized, ".a/..b/..."s},
        {"dir\\.\\a.txt"s, Kind::normalized, "dir\\.\\a.txt"s},
        {"..\\x"s, Kind::normalized, "..\\x"s},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        const ListGroupingKey key = manifestGroupingKey(testCase.path);
        EXPECT_EQ(key.kind, testCase.kind);
        EXPECT_EQ(key.text, testCase.text);
    }
}

TEST(ManifestGroupingKeys, EqualOnlyForTheSameCaseAndTheSameCodeUnits) {
    const ListGroupingKeyHash hash;
    EXPECT_EQ(manifestGroupingKey("x/./a"s), manifestGroupingKey("x//a"s));
    // Equal keys must also hash alike, or lookups in a hash container would split one file into
    // two groups.
    EXPECT_EQ(hash(manifestGroupingKey("x/./a"s)), hash(manifestGroupingKey("x//a"s)));
    // The kind takes part in the comparison, so a raw path can't fall together with a normalised
    // one that happens to have the same text.
    EXPECT_NE(ListGroupingKey::normalized("a"s), ListGroupingKey::raw("a"s));
    // Linux keeps both spellings as two files, so they must not share one verdict.
    EXPECT_NE(manifestGroupingKey(composedCafe), manifestGroupingKey(decomposedCafe));
    EXPECT_NE(manifestGroupingKey("A/b"s), manifestGroupingKey("a/b"s));
}

TEST(ListGrouping, NamesThatDifferInAByteThatIsNotUTF8AreTwoFiles) {
    // caf\xE9, caf\xE8 and the UTF-8 café are three names on Linux.
    const std::string latin1Cafe = "caf"s + '\xE9';
    const std::string otherCafe = "caf"s + '\xE8';
    const std::vector<ChecksumListEntry> entries = entriesFor({
        {latin1Cafe, HashAlgorithm::sha256},
        {otherCafe, HashAlgorithm::sha256},
        {composedCafe, HashAlgorithm::sha256},
        {"./"s + latin1Cafe, HashAlgorithm::md5},
    });
    // A default stop token can never be asked to stop, so this call runs to the end.
    const std::vector<ListedFileGroup> groups = groupEntries(entries, {});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].relativePath, "caf\xE9");
    EXPECT_EQ(lineNumbersOf(groups[0]), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(groups[1].relativePath, "caf\xE8");
    EXPECT_EQ(groups[2].relativePath, "caf\xC3\xA9");
}

TEST(ListGrouping, GroupsFollowTheFirstLineThatNamesEachFile) {
    const std::vector<ChecksumListEntry> entries = entriesFor({
        {"./a/b"s, HashAlgorithm::sha256},       // 1
        {"A/b"s, HashAlgorithm::sha256},         // 2
        {"a//b"s, HashAlgorithm::blake3},        // 3
        {"dir\\a.txt"s, HashAlgorithm::md5},     // 4
        {"dir/a.txt"s, HashAlgorithm::md5},      // 5
        {"a/./c/../b"s, HashAlgorithm::sha256},  // 6, a duplicate of line 1
        {composedCafe, HashAlgorithm::crc32},    // 7
        {decomposedCafe, HashAlgorithm::crc32},  // 8
        {"../a"s, HashAlgorithm::sha1},          // 9
        {"a/../../a"s, HashAlgorithm::sha1},     // 10: escapes, so not grouped with 9
        {std::string(), HashAlgorithm::sha1},    // 11
        {"/etc/hosts"s, HashAlgorithm::sha1},    // 12
        {"a/b"s, HashAlgorithm::sha512},         // 13
        {std::string(), HashAlgorithm::sha224},  // 14
    });
    const std::vector<ListedFileGroup> groups = groupEntries(entries, {});

    struct Expected {
        std::string relativePath;
        std::vector<std::int64_t> lines;
    };
    const std::vector<Expected> expected = {
        {"./a/b"s, {1, 3, 6, 13}},
        {"A/b"s, {2}},
        {"dir\\a.txt"s, {4}},
        {"dir/a.txt"s, {5}},
        {composedCafe, {7}},
        {decomposedCafe, {8}},
        {"../a"s, {9}},
        {"a/../../a"s, {10}},
        {std::string(), {11, 14}},
        {"/etc/hosts"s, {12}},
    };
    // The loop below indexes both vectors with the same i, so a difference in size has to end the
    // test here.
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
    const std::vector<ChecksumListEntry> entries = entriesFor({{"a"s, HashAlgorithm::sha256}});
    EXPECT_THROW(groupEntries(entries, source.get_token()), CancellationError);
    // Cancellation must show even with no entries to work through, so a stopped run can't be taken
    // for an empty result.
    EXPECT_THROW(groupEntries({}, source.get_token()), CancellationError);
}

}  // namespace
}  // namespace orlinde::ChecksumListService
