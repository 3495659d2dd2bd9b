/*
 * Checks the plain data types that hold a checksum list, without touching the file system. The
 * first tests build states, entries and groups by hand and compare them by value, since other code
 * may use them as set members or hash keys. The name test then sends each byte string through both
 * the GNU and the BSD line parser and asks for the same bytes back. The last test holds the
 * messages of two error types to their exact wording.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UTF8Encoding.h"
#include "checksumlist/ChecksumList.h"
#include "checksumlist/ChecksumListParsing.h"

namespace orlinde {
namespace {

// The digest is 64 characters for whatever algorithm is passed, so it has the wrong length for
// MD5. That does no harm here, because these tests compare entries and collect algorithms but
// never check a digest.
ChecksumListEntry entry(HashAlgorithm algorithm) {
    return {1, std::string("file"), algorithm, std::string(64, 'a')};
}

TEST(ChecksumList, JobStatesDifferByCaseAndText) {
    using State = ListEntryState;
    EXPECT_NE(State::mismatch(std::string("abc")), State::mismatch(std::string("abd")));
    EXPECT_NE(State::failed(std::string("abc")), State::mismatch(std::string("abc")));
    EXPECT_EQ(State::mismatch(std::string("abc")), State::mismatch(std::string("abc")));
    EXPECT_EQ(State(), State::queued());
}

TEST(ChecksumList, GroupAlgorithmsAreTheSetOfItsEntries) {
    const ListedFileGroup mixed{std::string("file"),
                                {entry(HashAlgorithm::sha256), entry(HashAlgorithm::blake3)}};
    EXPECT_EQ(mixed.algorithms(), (AlgorithmSet{HashAlgorithm::sha256, HashAlgorithm::blake3}));
    // Listing the same algorithm twice shrinks the set to one member, yet both entries must stay
    // in the group, since each line gets its own verdict.
    const ListedFileGroup twice{std::string("file"),
                                {entry(HashAlgorithm::sha256), entry(HashAlgorithm::sha256)}};
    EXPECT_EQ(twice.algorithms(), AlgorithmSet{HashAlgorithm::sha256});
    EXPECT_EQ(twice.entries.size(), 2u);
}

// Entries carry no identifier: the same line read twice is the same entry.
TEST(ChecksumList, EntriesOfTheSameLineAreEqual) {
    const ChecksumListEntry first = entry(HashAlgorithm::md5);
    ChecksumListEntry second = first;
    EXPECT_EQ(first, second);
    // Equal entries must hash alike, or a hash container would hold the same entry twice.
    EXPECT_EQ(ChecksumListEntryHash{}(first), ChecksumListEntryHash{}(second));
    second.lineNumber = 2;
    EXPECT_NE(first, second);
}

// A listed name is its bytes, whether or not they are UTF-8; a report writes each byte that
// begins no well-formed sequence as U+FFFD.
TEST(ChecksumList, ListedNamesAreTheirBytes) {
    struct Case {
        std::string bytes;
        std::string reported;
    };
    // E2 82 before "b" is a cut-off three-byte sequence and gives two replacement characters, one
    // for each byte. Its literal is split because a hex escape would otherwise swallow the "b" as
    // another digit. The NUL case passes a length of 4, since a constructor without one would stop
    // at the NUL.
    const std::vector<Case> cases = {
        {"plain/name.txt", "plain/name.txt"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\u00E9 \U0001F600"},
        {"\xE2\x82\xAC/\x7F", "\u20AC/\u007F"},
        {"caf\xE9.txt", "caf\uFFFD.txt"},
        {"\x80\xFF", "\uFFFD\uFFFD"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate's form is three bad bytes
        {"\xF0\x9F\x92\x80 \xF0\x9F\x93\xBF", "\U0001F480 \U0001F4FF"},
        {"\x80\xF0\x9F\x92\x80\xFF", "\uFFFD\U0001F480\uFFFD"},
        {"\xE2\x82"
         "b",
         "\uFFFD\uFFFD"
         "b"},
        {std::string("nul\0", 4), std::string("nul\0", 4)},
    };
    // MD5 digests have 32 hex digits, which fits the algorithm the BSD line names.
    const std::string digest = std::string(32, 'a');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const auto gnu =
            ChecksumListService::parseGNUStyleLine(digest + "  " + c.bytes, 1, std::nullopt);
        const auto bsd = ChecksumListService::parseBSDLine("MD5 (" + c.bytes + ") = " + digest, 1);
        for (const auto& parsed : {gnu, bsd}) {
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->relativePath, c.bytes);
            EXPECT_EQ(withReplacementCharacters(parsed->relativePath), c.reported);
        }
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
