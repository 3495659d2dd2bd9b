/*
 * Holds a CompactChecksumList against a plain vector of ChecksumListEntry, with the vector as the
 * reference. Each list is first built as a vector, then appended entry by entry to the packed form
 * and closed with finish() before anything is read back. Groups are compared with what
 * groupEntries makes of the vector, and verification outcomes with what verifyEntries reports for
 * it. The tests therefore show that both forms agree, not that a particular grouping or verdict is
 * the right one.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "HashPipeline.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ChecksumList.h"
#include "checksumlist/CompactChecksumList.h"
#include "checksumlist/ListGrouping.h"
#include "checksumlist/ListVerification.h"

namespace orlinde::ChecksumListService {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Hashes content in one update through a pipeline set up for this algorithm alone, so the result
// of finalize() is looked up under that same algorithm.
std::string digestOf(const std::string& content, HashAlgorithm algorithm) {
    HashPipeline pipeline({algorithm});
    pipeline.update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    return pipeline.finalize().at(algorithm);
}

ChecksumListEntry entry(std::int64_t line, std::string path, HashAlgorithm algorithm,
                        std::string digest, std::optional<std::int64_t> size = std::nullopt) {
    return {line, std::move(path), algorithm, std::move(digest), size};
}

// Makes a digest of the right length without hashing anything: for MD5, whose hexadecimal form has
// 32 characters, the digit '7' gives 32 sevens.
std::string digits(HashAlgorithm algorithm, char digit) {
    return std::string(static_cast<std::size_t>(algorithm.hexLength()), digit);
}

// The paths that grouping treats each its own way, from ManifestGroupingTest, with bytes
// that are not UTF-8, among them the encoded form of a surrogate.
const std::vector<std::string>& awkwardPaths() {
    // Built once and shared by the tests that loop over it. The zero byte is joined on as a single
    // char, because a plain C string literal would end there and lose "/b".
    static const std::vector<std::string> paths = {
        "a/b"s,
        "./a/b"s,
        "a//b/"s,
        "a/./c/../b"s,
        "A/b"s,
        "../a"s,
        "a/../../b"s,
        "."s,
        "a/.."s,
        std::string(),
        "/etc/hosts"s,
        "a/"s + '\0' + "/b"s,
        "dir\\a.txt"s,
        "caf\u00e9"s,
        "cafe\u0301"s,
        "x/../caf\u00e9"s,
        "\u00e9/../a/b"s,
        "emoji/\U0001F480"s,
        "latin1/"s + '\xE9',
        "latin1/./"s + '\xE9',
        "surrogate/\xED\xA0\x80"s,
        "surrogate/\xED\xA0\x80"s,
    };
    return paths;
}

// Everything but the identifier, which a packed entry does not keep.
void expectSameEntry(const ChecksumListEntry& actual, const ChecksumListEntry& expected) {
    EXPECT_EQ(actual.lineNumber, expected.lineNumber);
    EXPECT_EQ(actual.relativePath, expected.relativePath);
    EXPECT_EQ(actual.algorithm, expected.algorithm);
    EXPECT_EQ(actual.expectedHash, expected.expectedHash);
    EXPECT_EQ(actual.expectedSize, expected.expectedSize);
}

// Groups the vector afresh and walks both results in step, so the order of groups and of the
// entries inside them counts too. The ASSERT checks keep the indexing within bounds; when one
// fails it leaves this helper only, and the calling test goes on.
void expectSameGroups(const CompactChecksumList& packed,
                      const std::vector<ChecksumListEntry>& entries) {
    const std::vector<ListedFileGroup> groups = groupEntries(entries, {});
    ASSERT_EQ(packed.groupCount(), groups.size());
    ListedFileGroup storage;  // reused, as the engine reuses it
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i));
        // The next turn passes the same storage again, so this reference is not used beyond the
        // current one.
        const ListedFileGroup& group = packed.group(i, storage);
        EXPECT_EQ(group.relativePath, groups[i].relativePath);
        ASSERT_EQ(group.entries.size(), groups[i].entries.size());
        for (std::size_t k = 0; k < group.entries.size(); ++k) {
            expectSameEntry(group.entries[k], groups[i].entries[k]);
        }
    }
}

TEST(CompactChecksumList, GroupsAndHoldsEntriesAsTheEntryVectorDoes) {
    std::vector<ChecksumListEntry> entries;
    std::int64_t line = 0;
    for (const std::string& path : awkwardPaths()) {
        entries.push_back(
            entry(++line, path, HashAlgorithm::sha256, digits(HashAlgorithm::sha256, 'a')));
    }
    // Every algorithm on one path, a duplicate line, hashdeep's sizes (two entries of one
    // line), and digests that are not the canonical hexadecimal kept as written.
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        entries.push_back(entry(++line, "./a/b"s, algorithm, digits(algorithm, '7')));
    }
    entries.push_back(entry(++line, "a/b"s, HashAlgorithm::md5, digits(HashAlgorithm::md5, '7')));
    // Raised once for the two entries that follow, which therefore share a line number while
    // differing in algorithm and size.
    ++line;
    // A size of 0 must come back as 0 and not as an absent size, which is what the entries without
    // this argument have.
    entries.push_back(
        entry(line, "sized"s, HashAlgorithm::md5, digits(HashAlgorithm::md5, '1'), 0));
    // 2^40 does not fit in 32 bits, so a size cut down to that width would show up here.
    entries.push_back(entry(line, "sized"s, HashAlgorithm::sha1, digits(HashAlgorithm::sha1, '2'),
                            std::int64_t{1} << 40));
    // Three characters where MD5 has 32: the length is wrong although each character is
    // hexadecimal.
    entries.push_back(entry(++line, "short digest"s, HashAlgorithm::md5, "abc"));
    // The reverse case: eight characters, the right length for CRC-32, but x, y, z and w are not
    // hexadecimal digits.
    entries.push_back(entry(++line, "not hex"s, HashAlgorithm::crc32, "xyzw1234"));
    entries.push_back(entry(++line, "last"s, HashAlgorithm::crc32, "0123abcd"));
    // Set on the last entry, so the line numbers still never fall from one entry to the next.
    entries.back().lineNumber = (std::int64_t{1} << 33);  // beyond 32 bits

    CompactChecksumList packed;
    for (const ChecksumListEntry& each : entries) {
        packed.append(each);
    }
    packed.finish();
    EXPECT_EQ(packed.entryCount(), entries.size());
    expectSameGroups(packed, entries);

    std::size_t visited = 0;
    // visited is both the expected position and the count. The ASSERT leaves only the lambda, so
    // the check after the loop is what notices a walk that ends early.
    packed.forEachEntry([&](std::size_t position, const ChecksumListEntry& each) {
        ASSERT_EQ(position, visited++);
        expectSameEntry(each, entries[position]);
    });
    EXPECT_EQ(visited, entries.size());

    // The places in the list of each group's entries, as their line order gives them.
    std::vector<std::size_t> positions;
    const std::vector<ListedFileGroup> groups = groupEntries(entries, {});
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The same vector is passed for each group; places left over from the group before would
        // make the size check fail.
        packed.positionsOf(i, positions);
        ASSERT_EQ(positions.size(), groups[i].entries.size());
        for (std::size_t k = 0; k < positions.size(); ++k) {
            // Both sides stem from the original vector, not from unpacked entries, so whole
            // entries can be compared here instead of field by field.
            EXPECT_EQ(entries[positions[k]], groups[i].entries[k]);
        }
    }
}

// Compares kind and text of the two key functions for each path. The key is a view and owns no
// bytes, so path and scratch both have to live until it has been copied into a string for the
// comparison.
TEST(CompactChecksumList, KeysOverBytesAreTheKeysOverText) {
    for (const std::string& path : awkwardPaths()) {
        std::string scratch;
        std::string_view key;
        const ListGroupingKey text = manifestGroupingKey(path);
        EXPECT_EQ(manifestGroupingKeyBytes(path, scratch, key), text.kind) << path;
        EXPECT_EQ(std::string(key), text.text) << path;
    }
}

// Enough entries to grow the grouping index many times and fill several arena blocks; every
// third line names a path an earlier one named.
TEST(CompactChecksumList, ALongListKeepsItsGroups) {
    constexpr int count = 300'000;
    std::vector<ChecksumListEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        char path[48];
        // A path such as "folder-000/file-0001000.data" has 28 characters, so with its final zero
        // it fits the buffer of 48.
        std::snprintf(path, sizeof path, "folder-%03d/file-%07d.data", i % 1000,
                      i % 3 == 2 ? i / 2 : i);
        entries.push_back({i + 1, std::string(path), HashAlgorithm::md5,
                           digits(HashAlgorithm::md5, static_cast<char>('0' + i % 10))});
    }
    CompactChecksumList packed;
    for (const ChecksumListEntry& each : entries) {
        packed.append(each);
    }
    packed.finish();
    expectSameGroups(packed, entries);
    // Packed, an entry of this list costs well under a hundred bytes with its grouping.
    EXPECT_LT(packed.bytesHeld(), static_cast<std::size_t>(count) * 64);
}

// The engine judges a packed list exactly as it judges the entries themselves: verdicts,
// order, cache use, and the same for every number of jobs.
TEST(CompactChecksumList, IsVerifiedAsTheEntriesAre) {
    test::TemporaryDirectory folder;
    const fs::path root = folder.path();
    fs::create_directories(root / "d");
    test::writeFile(root / "d/one", "one");
    test::writeFile(root / "d/two", "two");
    fs::create_hard_link(root / "d/one", root / "d/same");
    std::vector<ChecksumListEntry> entries;
    std::int64_t line = 0;
    // The digest comes from the content given here, not from the file, so a line can be made to
    // disagree with what is on disk.
    const auto add = [&](const char* path, HashAlgorithm algorithm, const std::string& content) {
        entries.push_back(
            entry(++line, std::string(path), algorithm, digestOf(content, algorithm)));
    };
    add("d/one", HashAlgorithm::md5, "one");
    // The file holds "two", so this digest does not fit it; the last line lists the same file
    // again with the digest that does.
    add("d/two", HashAlgorithm::sha256, "not two");
    add("missing", HashAlgorithm::md5, "");
    add("./d/one", HashAlgorithm::sha1, "one");
    // A hard link to d/one with the algorithm of the first line: another name for content already
    // hashed, which is where the digest cache can come into play.
    add("d/same", HashAlgorithm::md5, "one");
    add("../outside", HashAlgorithm::md5, "");
    add("d/two", HashAlgorithm::sha256, "two");

    struct Seen {
        std::vector<std::string> verdicts;
        std::vector<std::string> cached;
    };
    // The callback keeps a reference to seen, so the Seen object has to outlive the verification
    // that uses the observer.
    const auto observe = [](Seen& seen) {
        ListVerificationObserver observer;
        observer.groupFinished = [&seen](const ListGroupResult& result) {
            for (const auto& verdict : result.verdicts) {
                // Flattened to text so that one vector comparison covers path, algorithm, kind,
                // message and order, and a failure prints readably.
                seen.verdicts.push_back(verdict.entry.relativePath + " " +
                                        std::string(verdict.entry.algorithm.rawValue()) + " " +
                                        std::to_string(static_cast<int>(verdict.state.kind)) + " " +
                                        verdict.state.text);
            }
            seen.cached.push_back(std::to_string(result.cachedAlgorithms.size()));
        };
        return observer;
    };
    CompactChecksumList packed;
    for (const ChecksumListEntry& each : entries) {
        packed.append(each);
    }
    packed.finish();
    Seen expected;
    verifyEntries(entries, root, observe(expected), {}, {1});
    // Without this, two runs that reported nothing would compare as equal.
    ASSERT_EQ(expected.verdicts.size(), entries.size());
    for (const std::size_t jobs : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(jobs);
        Seen seen;
        verifyGroups(packed, root, observe(seen), {}, {jobs});
        EXPECT_EQ(seen.verdicts, expected.verdicts);
        EXPECT_EQ(seen.cached, expected.cached);
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
