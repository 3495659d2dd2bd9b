/*
 * Checks how lines of a checksum list become entries, ignored lines or warnings, and how a pasted
 * checksum and a list's file name are interpreted. The first tests feed single lines to
 * processLine with fresh counters. Later ones run whole sequences through one ChecksumLineReader,
 * because signed-message and hashdeep handling depend on lines seen earlier. The last test loads
 * lists from disk and recomputes each digest, so parsing, algorithm choice and hashing must agree.
 * The digest constants at the top are shared by the tables, where their lengths decide which
 * algorithms are possible.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/ChecksumListParsing.h"
#include "engines/DigestEngine.h"

namespace orlinde::ChecksumListService {
namespace {

// Digests of the empty input; only their lengths matter to the parser.
const std::string D32 = "d41d8cd98f00b204e9800998ecf8427e";
// Forty digits fit a SHA1 tag; the same digest under an MD5 tag makes the line unsupported.
const std::string D40 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
// Sixty-four digits fit both SHA-256 and BLAKE3, so an untagged line with this digest needs a
// hint. Written twice in a row it gives the 128 digits of the BLAKE2b case.
const std::string D64 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Eight digits, the length of a CRC32 and so the one digest that an SFV line can end with.
const std::string C8 = "cbf43926";

// Changes ASCII letters only and does not depend on the locale. Digits and the bytes of multi-byte
// UTF-8 characters lie outside a to z and pass through unchanged.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The count is of parts, not bytes: a no-break space takes two bytes in UTF-8, so 32,753 of them
// add 65,506 bytes.
std::string repeated(std::string_view part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

// unknownAlgorithm: a tag line naming an algorithm this program lacks; the case's path is
// that name, which the warning gives.
enum class Outcome { entry, ignored, unsupported, ambiguous, unknownAlgorithm };

// The table fills these fields by position, so reordering them changes the meaning of its rows.
// Rows that expect no entry can stop after the outcome, since the remaining fields have defaults.
struct LineCase {
    std::string line;
    Outcome outcome;
    std::string path = {};
    std::optional<HashAlgorithm> algorithm = std::nullopt;
    // Expected in lower case and without a 0x prefix, however the line spells it; that is why rows
    // with upper(D64) still list plain D64 here.
    std::string hash = {};
    // Settles only what the digest's length leaves open. A 32-digit line stays MD5 under a SHA-256
    // hint, and a 64-digit line under an MD5 hint is unsupported rather than ambiguous.
    std::optional<HashAlgorithm> hint = std::nullopt;
    std::int64_t lineNumber = 2;
};

TEST(ChecksumLineParsing, EveryLineIsAnEntryACommentOrUnsupported) {
    using A = HashAlgorithm;
    using O = Outcome;
    // Several rows fix which split or syntax wins. In "SHA256 (a) = b) = " plus a digest, the name
    // runs to the last ") = ", giving "a) = b". In "CRC32C (a.txt) = not hex cbf43926" the text
    // after the equals sign is no digest, so the line is no tag line; it falls through to SFV,
    // where the last word is the CRC and all before it is the name. For GNU lines exactly two
    // separator characters, or one tab, are taken off: three spaces leave a name that begins with
    // a space.
    const std::vector<LineCase> cases = {
        // BSD tags
        {"SHA256 (a.txt) = " + D64, O::entry, "a.txt", A::sha256, D64},
        {"sha-256 (a.txt) = 0X" + upper(D64), O::entry, "a.txt", A::sha256, D64},
        {"SHA256 (a) = b) = " + D64, O::entry, "a) = b", A::sha256, D64},
        {"SHA256 ((nested)) = " + D64, O::entry, "(nested)", A::sha256, D64},
        {" \tSHA1\u00a0(x  y) = " + D40, O::entry, "x  y", A::sha1, D40},
        {"B3 (f) = " + D64, O::entry, "f", A::blake3, D64},
        {"CRC32 (f) = " + C8, O::entry, "f", A::crc32, C8},
        {"SHA256 () = " + D64, O::entry, "", A::sha256, D64},  // path resolution refuses it
        // coreutils' --tag escapes names as it does GNU lines
        {"\\SHA256 (back\\\\slash) = " + D64, O::entry, "back\\slash", A::sha256, D64},
        {"\\CRC32 (a\\nb) = " + C8, O::entry, "a\nb", A::crc32, C8},
        {"SHA256 (a\\nb) = " + D64, O::entry, "a\\nb", A::sha256, D64},
        {" \\SHA256 (a) = " + D64, O::unsupported},
        {"SHA256(a.txt)= " + D64, O::unsupported},
        {"MD5 (a.txt) = " + D40, O::unsupported},
        {"SHA2 (a.txt) = " + D64, O::unknownAlgorithm, "SHA2"},
        // Shaped as tag lines, never read as SFV lines even where the digest is a CRC's length
        {"CRC32C (a.txt) = " + C8, O::unknownAlgorithm, "CRC32C"},
        {"SHA3-256 (a.txt) = " + D64, O::unknownAlgorithm, "SHA3-256"},
        {"\\BLAKE2b (a\\nb) = " + D64 + D64, O::unknownAlgorithm, "BLAKE2b"},
        {"MD5 (a.txt) = " + C8, O::unsupported},
        {"CRC32C (a.txt) = not hex " + C8, O::entry, "CRC32C (a.txt) = not hex", A::crc32, C8},
        // GNU lines and their four separators
        {D32 + "  a.txt", O::entry, "a.txt", A::md5, D32},
        {D32 + " *a.txt", O::entry, "a.txt", A::md5, D32},
        {D32 + "\t*a.txt", O::entry, "a.txt", A::md5, D32},
        {D32 + "\ta.txt", O::entry, "a.txt", A::md5, D32},
        {D32 + " a.txt", O::unsupported},
        {D32 + "\u00a0 a.txt", O::unsupported},
        {D32 + "   a.txt", O::entry, " a.txt", A::md5, D32},
        {D32 + "  a.txt \t", O::entry, "a.txt \t", A::md5, D32},
        {"0X" + upper(D32) + "  a", O::entry, "a", A::md5, D32},
        {"0x0x" + C8 + "  a", O::unsupported},  // one prefix is taken off, not two
        {upper(D32) + "  a", O::entry, "a", A::md5, D32},
        {upper(D64) + "  f", O::entry, "f", A::blake3, D64, A::blake3},
        {D32.substr(1) + "  a", O::unsupported},
        {"\uff10" + D32.substr(1) + "  a", O::unsupported},  // a fullwidth digit
        {D32 + "  ", O::unsupported},
        {"\\" + D32 + "  a\\nb", O::entry, "a\nb", A::md5, D32},
        {D32 + "  a\\nb", O::entry, "a\\nb", A::md5, D32},
        {"\\", O::unsupported},
        // 64 digits: SHA-256 or BLAKE3, settled only by the list's name
        {D64 + "  f", O::entry, "f", A::sha256, D64, A::sha256},
        {D64 + "  f", O::entry, "f", A::blake3, D64, A::blake3},
        {D64 + "  f", O::ambiguous},
        {"\\" + D64 + "  f", O::ambiguous},
        {D64 + "  ", O::ambiguous},
        {D64 + " f", O::unsupported},
        {D64 + "  f", O::unsupported, {}, {}, {}, A::md5},
        {D32 + "  f", O::entry, "f", A::md5, D32, A::sha256},
        // ...even when the name happens to look like a CRC: b3sum's line for such a name is no
        // SFV line for a file named like the digest.
        {D64 + "  abcdef12", O::ambiguous},
        {D64 + "  dir/x abcdef12", O::ambiguous},
        {D64 + "  abcdef12", O::entry, "abcdef12", A::blake3, D64, A::blake3},
        // SFV
        {"file name.bin " + upper(C8), O::entry, "file name.bin", A::crc32, C8},
        {"file.bin 0x" + C8, O::entry, "file.bin", A::crc32, C8},
        {"  lead.bin \t " + C8, O::entry, "  lead.bin", A::crc32, C8},
        {C8, O::unsupported},
        {"file.bin " + C8 + " ", O::unsupported},
        {"file.bin cbf4392", O::unsupported},
        // escaped as coreutils escapes GNU lines
        {"\\back\\\\slash " + C8, O::entry, "back\\slash", A::crc32, C8},
        {"\\line\\nfeed\\r " + C8, O::entry, "line\nfeed\r", A::crc32, C8},
        {"\\  lead and trail " + C8, O::entry, "  lead and trail", A::crc32, C8},
        // Blank lines and comments; the syntaxes come before the "#" test
        {"", O::ignored},
        {" \t\u3000\u2028", O::ignored},
        {"; comment", O::ignored},
        {"; " + C8, O::ignored},
        {"  ; comment", O::ignored},
        {"  ; " + C8, O::entry, "  ;", A::crc32, C8},
        {"# comment", O::ignored},
        {"# " + C8, O::entry, "#", A::crc32, C8},
        {"garbage", O::unsupported},
        // A byte-order mark is dropped only where it begins the list
        {"\ufeff" + D32 + "  a", O::entry, "a", A::md5, D32, std::nullopt, 1},
        {"\ufeff" + D32 + "  a", O::unsupported},
        {"\ufeff", O::ignored, {}, {}, {}, std::nullopt, 1},
    };
    for (const LineCase& c : cases) {
        // Adds the line's text to a failure report, as every row fails at the same source lines.
        SCOPED_TRACE(c.line);
        // The outputs start empty for each row because processLine appends to the vectors and adds
        // to the counters; shared ones would mix the effects of different rows.
        std::vector<ChecksumListEntry> entries;
        std::vector<std::string> warnings;
        std::int64_t ignored = 0;
        std::int64_t unsupported = 0;
        processLine(c.line, c.lineNumber, c.hint, entries, warnings, ignored, unsupported);
        EXPECT_EQ(ignored, c.outcome == O::ignored ? 1 : 0);
        // Ambiguous digests and unknown algorithms count as unsupported too. They differ from a
        // malformed line only in the warning they leave, which the switch below checks.
        EXPECT_EQ(unsupported, c.outcome == O::unsupported || c.outcome == O::ambiguous ||
                                       c.outcome == O::unknownAlgorithm
                                   ? 1
                                   : 0);
        switch (c.outcome) {
            case O::entry:
                // Asserts rather than expects, since the checks below index the first entry and
                // would read past an empty vector.
                ASSERT_EQ(entries.size(), 1u);
                EXPECT_EQ(entries[0].lineNumber, c.lineNumber);
                EXPECT_EQ(entries[0].relativePath, c.path);
                EXPECT_EQ(entries[0].algorithm, c.algorithm);
                EXPECT_EQ(entries[0].expectedHash, c.hash);
                EXPECT_TRUE(warnings.empty());
                break;
            case O::ignored:
                EXPECT_TRUE(entries.empty());
                EXPECT_TRUE(warnings.empty());
                break;
            case O::unsupported:
                EXPECT_TRUE(entries.empty());
                // Comparing whole vectors checks both the wording and that the line left exactly
                // one warning.
                EXPECT_EQ(warnings, std::vector{unsupportedFormatWarning(c.lineNumber)});
                break;
            case O::ambiguous:
                EXPECT_TRUE(entries.empty());
                EXPECT_EQ(warnings, std::vector{ambiguousDigestWarning(c.lineNumber)});
                break;
            case O::unknownAlgorithm:
                EXPECT_TRUE(entries.empty());
                // No entry exists here, so path carries the algorithm name as the list spelled it,
                // such as "SHA3-256".
                EXPECT_EQ(warnings, std::vector{unsupportedAlgorithmWarning(c.lineNumber, c.path)});
                break;
        }
    }
}

TEST(ChecksumLineParsing, WarningsNameTheirLineAndStopAtOneHundred) {
    // The number is written without digit grouping: 1234567, not 1,234,567.
    EXPECT_EQ(ambiguousDigestWarning(1234567),
              std::string("Line 1234567: a 64-digit digest can be SHA-256 or BLAKE3; choose "
                          "which the list's 64-digit lines are."));
    EXPECT_EQ(unsupportedAlgorithmWarning(7, "CRC32C"),
              std::string("Line 7: CRC32C is not a supported algorithm."));
    EXPECT_EQ(unsupportedFormatWarning(1000),
              std::string("Line 1000: unsupported checksum format."));

    std::vector<ChecksumListEntry> entries;
    std::vector<std::string> warnings;
    std::int64_t ignored = 0;
    std::int64_t unsupported = 0;
    // One line more than the limit, so the last pass shows that the counter goes on after the
    // warnings stop: 101 unsupported lines, 100 warnings kept.
    for (std::int64_t line = 1; line <= 101; ++line) {
        processLine("garbage", line, std::nullopt, entries, warnings, ignored, unsupported);
    }
    EXPECT_EQ(unsupported, 101);
    ASSERT_EQ(warnings.size(), 100u);
    EXPECT_EQ(warnings.front(), unsupportedFormatWarning(1));
    EXPECT_EQ(warnings.back(), unsupportedFormatWarning(100));
}

// Reads the lines with one reader, as a load does.
struct ReadLines {
    std::vector<ChecksumListEntry> entries;
    std::vector<std::string> warnings;
    // Filled by the reader's callback, which has no limit, whereas warnings stops at
    // maximumWarningCount. Comparing the two shows what the limit left out.
    std::vector<std::string> everyWarning;
    std::int64_t ignored = 0;
    std::int64_t unsupported = 0;
    // Copied from the reader once the last line is read, as process does not return this count
    // through its arguments.
    std::int64_t armour = 0;
};

// Numbers the lines from 1, so a warning for the element at index i names line i + 1.
ReadLines readLines(const std::vector<std::string>& lines,
                    std::optional<HashAlgorithm> hint = std::nullopt) {
    ReadLines read;
    // The callback holds a reference to read, so read is declared first and must outlive the
    // reader.
    ChecksumLineReader reader(
        hint, [&](const std::string& warning) { read.everyWarning.push_back(warning); });
    std::int64_t number = 0;
    for (const std::string& line : lines) {
        // The same reader takes the lines in order. It has to remember whether it is inside a
        // signed message or a hashdeep list, so a new reader for each line would lose that
        // context.
        reader.process(line, ++number, read.entries, read.warnings, read.ignored, read.unsupported);
    }
    read.armour = reader.signatureArmourLineCount();
    return read;
}

// Keeps the order of the entries, so comparing the result also checks that entries follow the
// order of their lines.
std::vector<std::string> pathsOf(const ReadLines& read) {
    std::vector<std::string> paths;
    for (const ChecksumListEntry& entry : read.entries) {
        paths.push_back(entry.relativePath);
    }
    return paths;
}

// The armour of a clear-signed list is neither an entry nor an unsupported line; the signed
// lines lose their dash escapes; text after the signature is read as any list's.
TEST(ChecksumLineReading, AClearSignedListIsReadForTheTextItSigns) {
    const ReadLines signed_ = readLines({
        "-----BEGIN PGP SIGNED MESSAGE-----",
        "Hash: SHA256",
        "",
        D32 + "  a.txt",
        "- -dash.txt " + C8,
        "# a comment",
        "-----BEGIN PGP SIGNATURE-----",
        "",
        "iHUEARYIAB0WIQQ4YhZ1nxTTbLT0HHvbeAGhHh8hhgUCZ2m1AAAKCRDbeAGhHh8h",
        "=Ab0c",
        "-----END PGP SIGNATURE-----",
        "not a checksum line",
    });
    // The dash escape "- " is taken off before parsing, so "- -dash.txt" names the file
    // "-dash.txt".
    EXPECT_EQ(pathsOf(signed_),
              (std::vector<std::string>{std::string("a.txt"), std::string("-dash.txt")}));
    // Three lines open the message (its marker, the Hash header and the blank line) and five form
    // the signature block, from its BEGIN marker to its END marker, with the blank line inside it.
    EXPECT_EQ(signed_.armour, 8);
    // Only the "#" comment counts here. The blank lines belong to the armour and are not counted a
    // second time as ignored.
    EXPECT_EQ(signed_.ignored, 1);
    EXPECT_EQ(signed_.unsupported, 1);
    // Armour lines still take up line numbers: the text after the signature is the twelfth line
    // given, and the warning says so.
    EXPECT_EQ(signed_.warnings, std::vector{unsupportedFormatWarning(12)});

    // Outside a signed message a leading "- " is part of the line.
    const ReadLines plain = readLines({"- -dash.txt " + C8});
    EXPECT_EQ(pathsOf(plain), std::vector{std::string("- -dash.txt")});
    EXPECT_EQ(plain.armour, 0);

    // hashdeep's header is the first line of the signed text.
    const ReadLines hashdeep = readLines({
        "-----BEGIN PGP SIGNED MESSAGE-----",
        "Hash: SHA512",
        "",
        "%%%% HASHDEEP-1.0",
        "%%%% size,md5,filename",
        "0," + D32 + ",empty.bin",
        "-----BEGIN PGP SIGNATURE-----",
        "-----END PGP SIGNATURE-----",
    });
    EXPECT_EQ(pathsOf(hashdeep), std::vector{std::string("empty.bin")});
    // Three opening lines and the two signature markers. The hashdeep header lines are not armour,
    // and they are not unsupported either.
    EXPECT_EQ(hashdeep.armour, 5);
    EXPECT_EQ(hashdeep.unsupported, 0);
}

// Every unsupported line is told, in order, with the warning it would keep; the result keeps
// the first hundred.
TEST(ChecksumLineReading, EveryUnsupportedLineIsTold) {
    // With the two lines added below this makes 151 unsupported lines, well past the limit on kept
    // warnings, and the last two each draw a different kind of warning.
    std::vector<std::string> lines(149, "garbage");
    lines.push_back(D64 + "  b3.bin");
    lines.push_back("CRC32C (c) = " + C8);
    const ReadLines read = readLines(lines);
    EXPECT_EQ(read.unsupported, 151);
    // The indexes up to 150 used below need this size, so a shortfall ends the test here.
    ASSERT_EQ(read.everyWarning.size(), 151u);
    EXPECT_EQ(read.warnings.size(), maximumWarningCount);
    // The kept list sets the length of the comparison, so it must be a prefix of the full one.
    EXPECT_TRUE(std::equal(read.warnings.begin(), read.warnings.end(), read.everyWarning.begin()));
    EXPECT_EQ(read.everyWarning[148], unsupportedFormatWarning(149));
    EXPECT_EQ(read.everyWarning[149], ambiguousDigestWarning(150));
    EXPECT_EQ(read.everyWarning[150], unsupportedAlgorithmWarning(151, "CRC32C"));

    // The size column of the third line is "x", which is no number, so that line is told through
    // the same callback. The header lines and the valid fourth line add no warning.
    const ReadLines hashdeep = readLines(
        {"%%%% HASHDEEP-1.0", "%%%% size,md5,filename", "x," + D32 + ",a", "0," + D32 + ",b"});
    EXPECT_EQ(hashdeep.everyWarning, std::vector{unsupportedFormatWarning(3)});
}

// Entries are known by their place in the list: a line parsed twice is the same entry.
TEST(ChecksumLineParsing, EveryParseOfALineGivesTheSameEntry) {
    const std::string line = D32 + "  a.txt";
    const auto first = parseGNUStyleLine(line, 3, std::nullopt);
    const auto second = parseGNUStyleLine(line, 3, std::nullopt);
    // Both results are optional and are dereferenced next, so the test must stop if either is
    // empty.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
}

TEST(ChecksumLineParsing, CoreutilsEscapes) {
    // Pairs of escaped text and name, where the C++ literals double each backslash. Escapes are
    // resolved once, from left to right: two backslashes followed by n give a backslash and the
    // letter n, not a line feed, because the pair is used up first. An unknown escape such as \x
    // and a lone backslash at the end stay as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\nb", "a\nb"},   {"a\\rb", "a\rb"},  {"a\\\\b", "a\\b"},
        {"a\\xb", "a\\xb"},  {"a\\", "a\\"},     {"\\\\n", "\\n"},
        {"\\\\\\n", "\\\n"}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& [escaped, name] : cases) {
        EXPECT_EQ(unescapeCoreutilsFilename(escaped), name) << escaped;
    }
}

TEST(ChecksumLineParsing, AlgorithmHintComesFromTheFileName) {
    using A = HashAlgorithm;
    // Only the last path component counts, so the ".sha1" of a folder gives no hint, and a path
    // ending in a slash has an empty file name. An extension that names an algorithm comes first;
    // otherwise the stem is tried, which is how "SHA256SUMS.utf16" gives SHA-256. Case and hyphens
    // do not matter.
    const std::vector<std::pair<std::string, std::optional<HashAlgorithm>>> cases = {
        {"sha512.txt", A::sha512},
        {"checksums.sha1", A::sha1},
        {"BLAKE3-CHECKSUMS", A::blake3},
        {"CHECKSUMS", std::nullopt},
        {"sha1.md5", A::md5},  // the extension wins
        {"SHA256SUMS", A::sha256},
        {"SHA256SUMS.utf16", A::sha256},
        {"b3sums.txt", A::blake3},
        {"MD5SUMS", A::md5},
        {"Sha-384 Sums", A::sha384},
        {"list.sha-256", A::sha256},
        {"list.txt", std::nullopt},
        {"SHA1SUMSSUM", std::nullopt},  // one suffix is removed, once
        {"/lists.sha1/list", std::nullopt},
        {"/lists/sha224/", std::nullopt},
        {"sha256\xff"
         "sums",
         A::sha256},  // bytes that are not UTF-8 are no letters
    };
    for (const auto& [name, hint] : cases) {
        EXPECT_EQ(algorithmHint(std::filesystem::path(name)), hint) << name;
    }
}

TEST(ChecksumLineParsing, PastedChecksums) {
    using A = HashAlgorithm;
    struct Case {
        std::string text;
        std::optional<HashAlgorithm> preferred;
        // Empty when no single checksum can be chosen, whether the text is garbage or ambiguous
        // without a preference; the next field tells these apart.
        std::optional<SingleChecksum> expected;
        // Does not depend on preferred: a 64-digit text is ambiguous even in rows where the
        // preference yields a result.
        bool ambiguous = false;
    };
    const auto single = [](HashAlgorithm algorithm, const std::string& hash) {
        return std::optional(SingleChecksum{algorithm, hash});
    };
    // A digest broken over two lines, with mixed case, a prefix and blanks around it. With the
    // white space removed and the prefix taken off, the two groups of 32 digits join into the 64
    // digits of D64.
    const std::string grouped = " 0X" + upper(D64.substr(0, 32)) + "\n " + D64.substr(32) + "\t";
    // Order matters in the row of D32, two spaces and C8: read as a GNU line it would be an MD5
    // for a file named "cbf43926", but the bare-digest reading comes first and joins 32 and 8
    // digits into a SHA-1. The size rows sit on the limit: 32 digits and 65,504 spaces make
    // exactly 65,536 bytes and pass, while one more space gives no result. The no-break spaces
    // show that bytes are counted, not characters.
    const std::vector<Case> cases = {
        // Ambiguity is a property of the text; a preference only settles it.
        {D64, A::blake3, single(A::blake3, D64), true},
        {D64, std::nullopt, std::nullopt, true},
        {grouped, A::sha256, single(A::sha256, D64), true},
        {D32, A::sha256, single(A::md5, D32)},                       // the unique candidate wins
        {D32 + "  " + C8, std::nullopt, single(A::sha1, D32 + C8)},  // bare digest first
        {" SHA256 (a) = " + D64 + "\n", std::nullopt, single(A::sha256, D64)},
        {D64 + "  file", A::blake3, single(A::blake3, D64), true},
        {D64 + "  file", std::nullopt, std::nullopt, true},
        {"file " + C8, std::nullopt, single(A::crc32, C8)},
        {"0x0x" + C8, std::nullopt, std::nullopt},
        {"garbage", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        // Up to 65,536 UTF-8 bytes are considered, whatever the text holds.
        {D32 + std::string(65'536 - 32, ' '), std::nullopt, single(A::md5, D32)},
        {D32 + std::string(65'537 - 32, ' '), std::nullopt, std::nullopt},
        {D64 + std::string(65'537 - 64, ' '), std::nullopt, std::nullopt},
        {D32 + repeated("\u00a0", 32'753), std::nullopt, std::nullopt},  // 65,538 bytes
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        // Shortened because the rows that test the size limit hold more than 65,000 bytes.
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(extractSingleChecksum(text, c.preferred), c.expected);
        // Takes no preference. Text over the size limit is not ambiguous either, even when it
        // starts with 64 digits.
        EXPECT_EQ(isAmbiguousSingleChecksum(text), c.ambiguous);
    }
}

// Lists written by the Debian tools (see tests/data/checksumlists/generate.sh). Each listed file
// contains exactly its name, so every digest can be checked against the path it was parsed
// with: a wrongly unescaped name or a wrongly chosen algorithm shows as a mismatch.
TEST(ChecksumLineParsing, ListsWrittenByRealTools) {
    using A = HashAlgorithm;
    struct Expected {
        // The line's place in the file, counted from 1 and including ignored lines: the entries of
        // checksums.sfv start at 7, after six ignored lines.
        std::int64_t line;
        std::string path;
        HashAlgorithm algorithm;
    };
    struct Fixture {
        std::string file;
        std::vector<Expected> entries;
        std::int64_t ignored = 0;
    };
    // Spelled with precomposed letters. Paths are compared byte for byte, so a name in decomposed
    // form would not match.
    const std::string unicode = "\u00fcn\u00efc\u00f6d\u00e9.txt";
    const std::vector<Fixture> fixtures = {
        {"SHA256SUMS",
         {{1, "a.txt", A::sha256},
          {2, "sp ace.bin", A::sha256},
          {3, "back\\slash", A::sha256},
          {4, "line\nfeed", A::sha256},
          {5, "car\rret", A::sha256},
          {6, unicode, A::sha256},
          {7, "(paren) = x", A::sha256},
          {8, " lead", A::sha256}}},
        {"sha256-tag.txt",
         {{1, "a.txt", A::sha256},
          {2, "back\\slash", A::sha256},
          {3, "line\nfeed", A::sha256},
          {4, "car\rret", A::sha256},
          {5, "(paren) = x", A::sha256},
          {6, " lead", A::sha256}}},
        {"MD5SUMS", {{1, "a.txt", A::md5}, {2, "sp ace.bin", A::md5}, {3, "back\\slash", A::md5}}},
        {"b3sums.txt",
         {{1, "a.txt", A::blake3},
          {2, "sp ace.bin", A::blake3},
          {3, "back\\slash", A::blake3},
          {4, "line\nfeed", A::blake3},
          {5, unicode, A::blake3}}},
        {"cksum-sha512.txt",
         {{1, "a.txt", A::sha512}, {2, unicode, A::sha512}, {3, "(paren) = x", A::sha512}}},
        {"checksums.sfv",
         {{7, "a.txt", A::crc32}, {8, "sp ace.bin", A::crc32}, {9, unicode, A::crc32}},
         6},
        {"SHA1SUMS.crlf", {{1, "a.txt", A::sha1}, {2, "sp ace.bin", A::sha1}}},
        {"SHA256SUMS.utf16", {{1, "a.txt", A::sha256}, {2, unicode, A::sha256}}},
        {"SHA256SUMS.utf16be", {{1, "a.txt", A::sha256}, {2, unicode, A::sha256}}},
    };
    // The build must define ORLINDE_TEST_DATA_DIR as the folder that contains checksumlists.
    const std::filesystem::path folder =
        std::filesystem::path(ORLINDE_TEST_DATA_DIR) / "checksumlists";
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        // Goes through load instead of processLine, so opening the file, decoding its text,
        // splitting it into lines and taking the hint from its name are covered as well. The
        // b3sums.txt entries, for example, depend on that hint to be read as BLAKE3.
        const ChecksumListParseResult result = load(folder / fixture.file);
        // The loop below uses one index for both lists, so their sizes must match first. A failure
        // here ends the whole test, and the remaining fixtures are not tried.
        ASSERT_EQ(result.entries.size(), fixture.entries.size());
        for (std::size_t i = 0; i < fixture.entries.size(); ++i) {
            const ChecksumListEntry& entry = result.entries[i];
            const Expected& expected = fixture.entries[i];
            EXPECT_EQ(entry.lineNumber, expected.line);
            EXPECT_EQ(entry.relativePath, expected.path);
            EXPECT_EQ(entry.algorithm, expected.algorithm);
            // The parsed name stands in for the file's content, so the listed files themselves
            // need not be present. If "line\nfeed" were left escaped, different bytes would be
            // hashed and the digest would not match.
            const std::string& content = entry.relativePath;
            const auto engine = entry.algorithm.makeEngine();
            // The engine takes bytes, hence the cast. The explicit size leaves out the string's
            // terminating null, which is not part of the content.
            engine->update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
            EXPECT_EQ(entry.expectedHash, engine->finalizedHex()) << entry.lineNumber;
        }
        EXPECT_EQ(result.ignoredLineCount, fixture.ignored);
        // Together with the ignored count this accounts for the lines that gave no entry: none may
        // be dropped as unreadable.
        EXPECT_EQ(result.unsupportedLineCount, 0);
        EXPECT_TRUE(result.warnings.empty());
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
