#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "DigestText.h"
#include "TemporaryDirectory.h"
#include "UTF8Encoding.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/ChecksumListParsing.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumListService {
namespace {

using Code = ChecksumListReadError::Code;

constexpr std::size_t MiB = 1'048'576;
const std::string sfvLine = "f cbf43926";  // one entry
const std::string gnuLine = "d41d8cd98f00b204e9800998ecf8427e  a";

template <typename Operation>
std::optional<Code> readErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const ChecksumListReadError& error) {
        return error.code();
    }
    return std::nullopt;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// A comment line of exactly `length` bytes, terminator not counted.
std::string comment(std::size_t length) {
    return "#" + std::string(length - 1, 'x');
}

std::string utf16(const std::u16string& text, UTF16ByteOrder order) {
    std::string bytes;
    for (char16_t unit : text) {
        const auto low = static_cast<char>(unit & 0xFF);
        const auto high = static_cast<char>(unit >> 8);
        if (order == UTF16ByteOrder::littleEndian) {
            bytes += {low, high};
        } else {
            bytes += {high, low};
        }
    }
    return bytes;
}

// Everything a result says, in one comparable text.
std::string summary(const ChecksumListParseResult& result) {
    std::string text;
    for (const ChecksumListEntry& entry : result.entries) {
        text += std::to_string(entry.lineNumber) + ":" + entry.relativePath + ":" +
                std::string(entry.algorithm.rawValue()) + ":" + entry.expectedHash + "\n";
    }
    text += "ignored " + std::to_string(result.ignoredLineCount) + ", unsupported " +
            std::to_string(result.unsupportedLineCount);
    for (const std::string& warning : result.warnings) {
        text += "\n" + warning;
    }
    return text;
}

std::vector<std::int64_t> entryLines(const ChecksumListParseResult& result) {
    std::vector<std::int64_t> lines;
    for (const ChecksumListEntry& entry : result.entries) {
        lines.push_back(entry.lineNumber);
    }
    return lines;
}

class ChecksumListLoading : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& bytes, const std::string& name = "list.txt") {
        const std::filesystem::path path = folder / name;
        test::writeFile(path, bytes);
        return path;
    }
    ChecksumListParseResult loadBytes(const std::string& bytes,
                                      const std::string& name = "list.txt") {
        return load(write(bytes, name));
    }
    std::optional<Code> loadError(const std::string& bytes) {
        return readErrorOf([&] { loadBytes(bytes); });
    }
    // Streams `initial` as the first chunk and the rest from the file, as load does after
    // reading its prefix.
    ChecksumListParseResult stream(const std::string& initial, const std::string& rest,
                                   std::optional<UTF16ByteOrder> order) {
        FileHandle handle(::open(write(rest, "rest").c_str(), O_RDONLY | O_CLOEXEC));
        const auto limit = static_cast<std::int64_t>(initial.size() + rest.size());
        return order ? loadUTF16Streaming(handle, limit, bytesOf(initial), *order, std::nullopt)
                     : loadUTF8Streaming(handle, limit, bytesOf(initial), std::nullopt);
    }

    test::TemporaryDirectory folder;
};

TEST_F(ChecksumListLoading, LinesEndAtLineFeedCarriageReturnOrBoth) {
    const std::string L = sfvLine;
    struct Case {
        std::string bytes;
        std::vector<std::int64_t> entryLines;
        std::int64_t ignored = 0;
        std::int64_t unsupported = 0;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {L, {1}},
        {L + "\n", {1}},
        {"\n", {}, 1},
        {L + "\r\n" + L, {1, 2}},
        {L + "\r\r" + L, {1, 3}, 1},
        {L + "\n\r" + L, {1, 3}, 1},
        {L + "\r" + L + "\r", {1, 2}},
        {"\xEF\xBB\xBF" + gnuLine, {1}},
        {"\xEF\xBB\xBF", {}, 1},
        {gnuLine + "\n\xEF\xBB\xBF" + gnuLine, {1}, 0, 1},  // a mark inside the list stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ChecksumListParseResult result = loadBytes(c.bytes);
        EXPECT_EQ(entryLines(result), c.entryLines);
        EXPECT_EQ(result.ignoredLineCount, c.ignored);
        EXPECT_EQ(result.unsupportedLineCount, c.unsupported);
    }
}

// The prefix is 1 MiB + 2 bytes and later chunks 256 KiB: put CR | LF across the end of the
// prefix and CR | CR across the end of the next chunk.
TEST_F(ChecksumListLoading, TerminatorsSplitByTheRealChunkBoundaries) {
    std::string bytes;
    std::int64_t comments = 0;
    const auto padTo = [&](std::size_t end) {
        while (bytes.size() < end) {
            const std::size_t length = std::min<std::size_t>(end - bytes.size(), 500'000);
            bytes += (length == 1 ? std::string("\n") : comment(length - 1) + "\n");
            ++comments;
        }
    };
    const std::size_t prefixEnd = static_cast<std::size_t>(detectionPrefixSize);
    padTo(prefixEnd - 1 - sfvLine.size());
    bytes += sfvLine + "\r";  // the CR is the last byte of the prefix
    ASSERT_EQ(bytes.size(), prefixEnd);
    bytes += "\n";
    const std::int64_t firstEntry = comments + 1;
    padTo(prefixEnd + chunkSize - 1 - sfvLine.size());
    bytes += sfvLine + "\r";
    ASSERT_EQ(bytes.size(), prefixEnd + chunkSize);
    bytes += "\r" + sfvLine;
    const std::int64_t secondEntry = comments + 2;

    const ChecksumListParseResult result = loadBytes(bytes);
    EXPECT_EQ(entryLines(result), (std::vector{firstEntry, secondEntry, secondEntry + 2}));
    EXPECT_EQ(result.ignoredLineCount, comments + 1);  // the empty line between CR and CR
}

// Whatever the reads deliver, odd byte counts included, the lines are the same.
TEST_F(ChecksumListLoading, EverySplitOfTheStreamGivesTheSameResult) {
    const std::u16string text =
        u"d41d8cd98f00b204e9800998ecf8427e  \U0001F600.txt\r\n\r"
        u"SHA1 (\u00e9) = da39a3ee5e6b4b0d3255bfef95601890afd80709\r\r\n"
        u"caf\u00e9 cbf43926\n# end";
    const std::string utf8 = utf8FromUTF16(text).value();
    struct Encoding {
        std::string name;
        std::string bytes;
        std::optional<UTF16ByteOrder> order;
    };
    const std::vector<Encoding> encodings = {
        {"UTF-8", utf8, std::nullopt},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, std::nullopt},
        {"UTF-16LE", utf16(text, UTF16ByteOrder::littleEndian), UTF16ByteOrder::littleEndian},
        {"UTF-16LE with mark", utf16(u"\ufeff" + text, UTF16ByteOrder::littleEndian),
         UTF16ByteOrder::littleEndian},
        {"UTF-16BE with mark", utf16(u"\ufeff" + text, UTF16ByteOrder::bigEndian),
         UTF16ByteOrder::bigEndian},
    };
    const std::string expected = summary(loadBytes(utf8));
    EXPECT_EQ(expected,
              "1:\xF0\x9F\x98\x80.txt:MD5:d41d8cd98f00b204e9800998ecf8427e\n"
              "3:\xC3\xA9:SHA-1:da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
              "5:caf\xC3\xA9:CRC-32:cbf43926\n"
              "ignored 3, unsupported 0");
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        EXPECT_EQ(summary(loadBytes(encoding.bytes)), expected);
        for (std::size_t split = 1; split < encoding.bytes.size(); ++split) {
            EXPECT_EQ(summary(stream(encoding.bytes.substr(0, split), encoding.bytes.substr(split),
                                     encoding.order)),
                      expected)
                << "split at " << split;
        }
    }
}

// 64-digit lines are read as the list's name says, else as the user chose, else left out
// with a warning; a digest of another length keeps its own algorithm whatever was chosen.
TEST_F(ChecksumListLoading, TheChosenAlgorithmReadsWhatTheNameLeavesOpen) {
    const std::string d64(64, 'a');
    const std::string list = d64 + "  a\n" + gnuLine + "\n" + d64 + "  b\n";
    struct Case {
        const char* name;
        std::optional<HashAlgorithm> chosen;
        std::optional<HashAlgorithm> read;  // the 64-digit lines, or left out
    };
    const Case cases[] = {
        {"list.txt", std::nullopt, std::nullopt},
        {"list.txt", HashAlgorithm::blake3, HashAlgorithm::blake3},
        {"list.txt", HashAlgorithm::sha256, HashAlgorithm::sha256},
        {"list.txt", HashAlgorithm::md5, std::nullopt},
        {"SHA256SUMS", HashAlgorithm::blake3, HashAlgorithm::sha256},
        {"b3sums", std::nullopt, HashAlgorithm::blake3},
        {"MD5SUMS", HashAlgorithm::blake3, HashAlgorithm::blake3},
        {"MD5SUMS", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " +
                     (c.chosen ? std::string(c.chosen->rawValue()) : "none"));
        const ChecksumListParseResult result = load(write(list, c.name), {}, {}, c.chosen);
        ASSERT_EQ(result.entries.size(), c.read ? 3u : 1u);
        EXPECT_EQ(result.entries[c.read ? 1 : 0].algorithm, HashAlgorithm::md5);
        if (c.read) {
            EXPECT_EQ(result.entries[0].algorithm, *c.read);
            EXPECT_EQ(result.entries[2].algorithm, *c.read);
        }
        EXPECT_EQ(result.unsupportedLineCount, c.read ? 0 : 2);
        // Only where nothing chose is the choice offered.
        const bool offered = !c.read && !c.chosen && std::string(c.name) == "list.txt";
        EXPECT_EQ(result.ambiguousDigestLineCount, offered ? 2 : 0);
        if (!c.read) {
            EXPECT_EQ(result.warnings.front(),
                      offered ? ambiguousDigestWarning(1) : unsupportedFormatWarning(1));
        }
    }
}

// hashdeep's lists are read by their column line: each supported digest an entry, each with
// the size; other columns are skipped and the name, last, may hold commas.
TEST_F(ChecksumListLoading, HashdeepListsAreReadByTheirColumns) {
    const std::string md5 = "a5e54d1fd7bb69a228ef0dcd2431367e";
    const std::string sha1 = "cfc7b4885384957ae445bc14914d4588f607651c";
    const std::string tiger = "c0fb56daa9db2a30b91e43ec1e01d530075d94e3d559c6f8";
    const std::string sha256 = "18b7cb099a9ea3f50ba899b5ba81e0d377a5f3b16f8f6eeb8b3e58cd4692b993";
    const std::string list =
        "%%%% HASHDEEP-1.0\n"
        "%%%% size,md5,sha1,tiger,filename\n"
        "## Invoked from: /home/u\n"
        "## $ hashdeep -l -c md5,sha1,tiger a.txt\n"
        "## \n"
        "5," +
        md5 + "," + sha1 + "," + tiger + ",./a.txt\n" + "5," + md5 + "," + sha1 + "," + tiger +
        ",sub/b,c.txt\n" + "x," + md5 + "," + sha1 + "," + tiger + ",bad size\n" + "5," + md5 +
        "," + sha256 + "," + tiger + ",bad digest\n" + "5," + md5 + ",too few columns\n" +
        "\n"
        "%%%% HASHDEEP-1.0\n"
        "%%%% size,sha256,filename\n"
        "5," +
        sha256 + ",/abs/a.txt\n" + "5,,no digest\n";
    const ChecksumListParseResult result = loadBytes(list, "hashdeep.txt");
    std::string read;
    for (const ChecksumListEntry& entry : result.entries) {
        read += std::to_string(entry.lineNumber) + " " + entry.relativePath + " " +
                std::string(entry.algorithm.rawValue()) + " " +
                std::to_string(entry.expectedSize.value_or(-1)) + "\n";
    }
    EXPECT_EQ(read,
              "6 ./a.txt MD5 5\n6 ./a.txt SHA-1 5\n"
              "7 sub/b,c.txt MD5 5\n7 sub/b,c.txt SHA-1 5\n"
              "14 /abs/a.txt SHA-256 5\n");
    EXPECT_EQ(result.entries[0].expectedHash, md5);
    EXPECT_EQ(result.entries[4].expectedHash, sha256);
    EXPECT_EQ(result.ignoredLineCount, 8);
    EXPECT_EQ(result.unsupportedLineCount, 4);
    EXPECT_EQ(result.warnings,
              (std::vector{unsupportedFormatWarning(8), unsupportedFormatWarning(9),
                           unsupportedFormatWarning(10), unsupportedFormatWarning(15)}));

    // The header counts only where the list begins with it.
    const ChecksumListParseResult late =
        loadBytes("\n%%%% HASHDEEP-1.0\n%%%% size,md5,filename\n5," + md5 + ",a.txt\n");
    EXPECT_TRUE(late.entries.empty());
    EXPECT_EQ(late.unsupportedLineCount, 3);
    // A byte-order mark before it changes nothing.
    EXPECT_EQ(
        loadBytes("\xEF\xBB\xBF%%%% HASHDEEP-1.0\n%%%% size,md5,filename\n5," + md5 + ",a.txt\n")
            .entries.size(),
        1u);
}

TEST_F(ChecksumListLoading, ByteOrderDetection) {
    using O = UTF16ByteOrder;
    struct Case {
        std::string bytes;
        std::optional<std::int64_t> little;
        std::optional<std::int64_t> big;
        std::optional<UTF16ByteOrder> expected;
    };
    const std::vector<Case> cases = {
        {"", 0, 0, std::nullopt},
        {"A", 0, 0, std::nullopt},
        {std::string("A\0", 2), 5, 1, O::littleEndian},
        {std::string("\0A", 2), 1, 5, O::bigEndian},
        {std::string("\0\0AB", 4), -7, -7, std::nullopt},      // a tie, and no hint in b0, b1
        {std::string("\0\0A\0", 4), -3, -7, O::littleEndian},  // a lead of exactly 4
        {std::string("\0\0\0A", 4), -7, -3, O::bigEndian},
        {std::string("A\0B", 3), 5, 1, O::littleEndian},  // the odd byte does not count
        {"\xFF\xFE", {}, {}, O::littleEndian},
        {std::string("\xFE\xFF\0A", 4), {}, {}, O::bigEndian},
        {std::string("\t\0\n\0\r\0", 6), 12, 3, O::littleEndian},
        {std::string("\x01\0", 2), -6, 1, O::bigEndian},
        {std::string("\x80\0", 2), -6, 1, O::bigEndian},
        {std::string("\x3D\xD8\0\xDE", 4), 3, 2, std::nullopt},  // a surrogate pair; too close
        {"\x3D\xD8", -5, 1, std::nullopt},                       // a high surrogate left waiting
        {"\x3D\xD8\x3D\xD8", -10, 2, std::nullopt},              // two high surrogates
        {std::string("\x3D\xD8\t\0", 4), 5, 2, std::nullopt},    // only the row's own change
        {std::string("\0\xDE", 2), -6, 1, O::bigEndian},         // a lone low surrogate
        {"plain ASCII text\n", {}, {}, std::nullopt},
        {"h\xC3\xA9llo w\xC3\xB6rld, \xE2\x82\xAC 42\n", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const auto bytes =
            std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        if (c.little) {
            EXPECT_EQ(utf16PlausibilityScore(bytes, O::littleEndian), *c.little);
            EXPECT_EQ(utf16PlausibilityScore(bytes, O::bigEndian), *c.big);
        }
        EXPECT_EQ(detectUTF16Encoding(bytes), c.expected);
    }
}

// Text without a single zero byte is UTF-8, however much its byte pairs look like UTF-16.
TEST_F(ChecksumListLoading, TextWithoutZeroBytesIsNeverUTF16) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(64);
        std::generate(bytes.begin(), bytes.end(),
                      [&] { return static_cast<std::uint8_t>(byte(random)); });
        if ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
            continue;  // a byte-order mark
        }
        EXPECT_EQ(detectUTF16Encoding(bytes), std::nullopt);
    }
    const std::u16string text =
        u"SHA256 (\u00e9t\u00e9.txt) = "
        u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const ChecksumListParseResult result = loadBytes(utf8FromUTF16(text).value());
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].relativePath, "\xC3\xA9t\xC3\xA9.txt");
}

TEST_F(ChecksumListLoading, UTF16WithAndWithoutAMark) {
    const std::u16string text =
        u"SHA256SUMS-style\n"
        u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  "
        u"\u4e2d\u6587.txt\r\n";
    const std::string expected =
        "2:\xE4\xB8\xAD\xE6\x96\x87.txt:SHA-256:"
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
        "ignored 0, unsupported 1\nLine 1: unsupported checksum format.";
    for (UTF16ByteOrder order : {UTF16ByteOrder::littleEndian, UTF16ByteOrder::bigEndian}) {
        for (const std::u16string& mark : {std::u16string(u"\ufeff"), std::u16string()}) {
            SCOPED_TRACE(::testing::Message()
                         << (order == UTF16ByteOrder::littleEndian ? "LE" : "BE")
                         << (mark.empty() ? "" : " with mark"));
            EXPECT_EQ(summary(loadBytes(utf16(mark + text, order), "SHA256SUMS")), expected);
        }
    }
}

TEST_F(ChecksumListLoading, BytesThatAreNotUTF8AreKeptInFileNames) {
    const std::string prefix = sfvLine + "\nname";
    const std::string suffix = " cbf43926\n";
    // Well-formed UTF-8 at the edges of each byte range.
    for (const std::string valid :
         {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
          "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        SCOPED_TRACE(::testing::PrintToString(valid));
        const ChecksumListParseResult result = loadBytes(prefix + valid + suffix);
        ASSERT_EQ(result.entries.size(), 2u);
        EXPECT_EQ(result.entries[1].relativePath, "name" + valid);
    }
    // Each byte of an ill-formed sequence is kept on its own; what follows decodes as usual, as a
    // report shows it.
    const std::vector<std::pair<std::string, std::string>> malformed = {
        {"\x80", "\uFFFD"},                                    // a continuation byte alone
        {"\xC0\x80", "\uFFFD\uFFFD"},                          // overlong
        {"\xC1\xBF", "\uFFFD\uFFFD"},                          // overlong
        {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},                // overlong
        {"\xE0\x9F\xBF", "\uFFFD\uFFFD\uFFFD"},                // overlong
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},                // a surrogate
        {"\xED\xBF\xBF", "\uFFFD\uFFFD\uFFFD"},                // a surrogate
        {"\xF0\x8F\xBF\xBF", "\uFFFD\uFFFD\uFFFD\uFFFD"},      // overlong
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},      // above U+10FFFF
        {"\xF5\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},      // no such lead byte
        {"\xFF", "\uFFFD"},                                    //
        {"\xE2\x28\xA1", "\uFFFD(\uFFFD"},                     // a continuation missing
        {"\xE9\xC3\xA9", "\uFFFD\u00E9"},                      // Latin-1, then UTF-8
        {"\xF0\x9F\x98\xC3\xA9", "\uFFFD\uFFFD\uFFFD\u00E9"},  // cut short by a character
    };
    for (const auto& [bytes, shown] : malformed) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const ChecksumListParseResult result = loadBytes(prefix + bytes + suffix);
        ASSERT_EQ(result.entries.size(), 2u);
        EXPECT_EQ(result.entries[1].relativePath, "name" + bytes);
        EXPECT_EQ(withReplacementCharacters(result.entries[1].relativePath), "name" + shown);
    }
}

TEST_F(ChecksumListLoading, ListsThatAreNotTextAreRefused) {
    // Without a zero byte, so that it is surely read as UTF-8.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> nonZero(1, 255);
    std::string binary(4096, '\0');
    for (char& byte : binary) {
        byte = static_cast<char>(nonZero(random));
    }
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"random bytes", binary},
        {"a list that turns into random bytes", repeated(sfvLine + "\n", 1000) + binary},
        {"zero bytes beside a byte that is not UTF-8", sfvLine + "\n\xE9" + std::string(64, '\0')},
        {"a control character beside such a byte", sfvLine + "\ncaf\xE9\x01.txt\n"},
        {"a line mostly of such bytes", sfvLine + "\n\xE9\xE8\xE7 x\n"},
        {"a comment mostly of such bytes", sfvLine + "\n# \xE9\xE8\xE7\xE6\n"},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loadError(bytes), Code::unsupportedEncoding);
    }

    // Text in another encoding: such bytes in a line that is not a checksum line leave it
    // unsupported or a comment, like any other.
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t entries;
        std::int64_t ignored;
        std::int64_t unsupported;
    };
    const std::vector<Case> loaded = {
        {"a broken digest", sfvLine + "\ncaf\xE9.txt cbf4392\n", 1, 0, 1},
        {"a comment", sfvLine + "\n# caf\xE9\n", 1, 1, 0},
        {"a sequence cut short by a line end", sfvLine + "\nname\xE2\x82\n" + sfvLine, 2, 0, 1},
        {"a sequence cut short by the end", sfvLine + "\nname\xF0\x9F\x98", 1, 0, 1},
        // In a checksum line they lie in the file name, whatever else it holds.
        {"a name of such bytes", sfvLine + "\n\xE9\xE8\xE7\xE6\xE5\xE4\xE3\xE2\xE1 cbf43926", 2, 0,
         0},
        {"a name with a control character", "\x01\xE9\x02 cbf43926\n", 1, 0, 0},
    };
    for (const Case& c : loaded) {
        SCOPED_TRACE(c.name);
        const ChecksumListParseResult result = loadBytes(c.bytes);
        EXPECT_EQ(result.entries.size(), c.entries);
        EXPECT_EQ(result.ignoredLineCount, c.ignored);
        EXPECT_EQ(result.unsupportedLineCount, c.unsupported);
    }

    const auto le = [](const std::u16string& text) {
        return utf16(u"\ufeff" + text, UTF16ByteOrder::littleEndian);
    };
    const std::vector<std::pair<std::string, std::string>> badUTF16 = {
        {"a high surrogate at the end of a line", le(u"a\xD83D\nb")},
        {"a high surrogate at the end of the file", le(u"a\xD83D")},
        {"a high surrogate before another unit", le(u"a\xD83D"
                                                    u"b")},
        {"a lone low surrogate", le(u"a\xDE00")},
        {"a pair split by a line end", le(u"\xD83D\n\xDE00")},
        {"an odd trailing byte", le(u"ab") + "c"},
    };
    for (const auto& [name, bytes] : badUTF16) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loadError(bytes), Code::unsupportedEncoding);
    }
    // A mark of the other byte order: detection never reads it that way, so stream directly.
    EXPECT_EQ(readErrorOf([&] {
                  stream(utf16(u"\ufeffab", UTF16ByteOrder::littleEndian), "",
                         UTF16ByteOrder::bigEndian);
              }),
              Code::unsupportedEncoding);
}

TEST_F(ChecksumListLoading, LineLengthLimit) {
    struct Placement {
        std::string name;
        std::string before;
        std::string after;
    };
    // The long line inside the prefix, across the prefix and several later chunks, and as the
    // unterminated last line (the carry-over at the end of the file).
    const std::vector<Placement> placements = {
        {"first line", "", "\n"},
        {"first line, CR LF", "", "\r\n"},
        {"across chunks", "#\n", "\n#\n"},
        {"last line", comment(600'000) + "\n", ""},
    };
    for (const Placement& placement : placements) {
        SCOPED_TRACE(placement.name);
        const ChecksumListParseResult atLimit =
            loadBytes(placement.before + comment(utf8LineByteLimit) + placement.after);
        EXPECT_EQ(atLimit.ignoredLineCount + atLimit.unsupportedLineCount,
                  std::count(placement.before.begin(), placement.before.end(), '\n') +
                      std::count(placement.after.begin(), placement.after.end(), '#') + 1);
        EXPECT_EQ(loadError(placement.before + comment(utf8LineByteLimit + 1) + placement.after),
                  Code::lineTooLong);
    }
    // UTF-16 counts code units: 524,288 of them are 1 MiB.
    const auto le = [](std::size_t units) {
        const std::string line = comment(units);
        return utf16(u"\ufeff" + std::u16string(line.begin(), line.end()) + u"\n",
                     UTF16ByteOrder::littleEndian);
    };
    EXPECT_EQ(loadBytes(le(utf16LineUnitLimit)).ignoredLineCount, 1);
    EXPECT_EQ(loadError(le(utf16LineUnitLimit + 1)), Code::lineTooLong);
}

// Lines and entries are not counted against a limit: only the source size bounds a list.
TEST_F(ChecksumListLoading, NoLineOrEntryCountLimit) {
    const std::string lines(1'000'001, '\n');
    EXPECT_EQ(loadBytes(lines + "x").ignoredLineCount + 1, 1'000'002);
    const std::string entries = repeated(sfvLine + "\n", entryLimit + 1);
    EXPECT_EQ(loadBytes(entries).entries.size(), entryLimit + 1);
}

// The model's budget: 1,000,000 entries, or 256 MiB of retained data, measured as the UTF-8
// bytes of path and digest plus 32 for each entry.
TEST(EntryBudget, RefusesTheEntryBeyondEitherLimit) {
    const auto entryOf = [](std::string path, std::string digest) {
        ChecksumListEntry entry;
        entry.relativePath = std::move(path);
        entry.expectedHash = std::move(digest);
        return entry;
    };
    const auto takeAll = [](EntryBudget& budget, const ChecksumListEntry& entry,
                            std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            budget.take(entry);
        }
    };
    EntryBudget byCount;
    takeAll(byCount, entryOf("f", "cbf43926"), entryLimit);
    EXPECT_EQ(readErrorOf([&] { byCount.take(entryOf("f", "cbf43926")); }), Code::manifestTooLarge);

    // 4,096 entries that retain 65,536 bytes each: 32 for the digest, 32 fixed and 65,472 of
    // path, written as two-byte characters, so that the limit is seen to count UTF-8 bytes.
    const std::string digest = "d41d8cd98f00b204e9800998ecf8427e";
    const std::size_t pathBytes = 65'536 - digest.size() - retainedEntryFixedCost;
    ASSERT_EQ(4096 * 65'536, retainedEntryDataLimit);
    EntryBudget byBytes;
    takeAll(byBytes, entryOf(repeated("\xC3\xA9", pathBytes / 2), digest), 4095);
    const ChecksumListEntry last = entryOf(repeated("\xC3\xA9", pathBytes / 2), digest);
    EntryBudget copy = byBytes;
    EXPECT_EQ(readErrorOf([&] { copy.take(last); }), std::nullopt);
    EXPECT_EQ(readErrorOf([&] {
                  byBytes.take(entryOf(repeated("\xC3\xA9", pathBytes / 2) + "x", digest));
              }),
              Code::manifestTooLarge);
}

TEST_F(ChecksumListLoading, SourceSizeLimit) {
    // Sparse: 1 GiB of zero bytes, cut into 1,024 lines by a line feed at the end of each MiB.
    const std::filesystem::path path = folder / "large";
    test::writeFile(path, std::string());
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(sourceSizeLimit));
    {
        FileHandle handle(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        for (std::size_t end = MiB; end <= static_cast<std::size_t>(sourceSizeLimit); end += MiB) {
            ASSERT_EQ(::pwrite(handle.descriptor(), "\n", 1, static_cast<off_t>(end - 1)), 1);
        }
    }
    const ChecksumListParseResult result = load(path);
    EXPECT_EQ(result.unsupportedLineCount, sourceSizeLimit / static_cast<std::int64_t>(MiB));
    EXPECT_EQ(result.warnings.size(), maximumWarningCount);

    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(sourceSizeLimit) + 1);
    EXPECT_EQ(readErrorOf([&] { load(path); }), Code::sourceFileTooLarge);
}

TEST_F(ChecksumListLoading, OnlyRegularFilesAreRead) {
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);  // no writer: an open would block
    for (const std::filesystem::path& path :
         {folder / "folder", folder / "fifo", std::filesystem::path("/dev/null")}) {
        EXPECT_EQ(readErrorOf([&] { load(path); }), Code::notRegularFile) << path;
    }
    write(sfvLine, "target");
    std::filesystem::create_symlink("target", folder / "link");
    EXPECT_EQ(load(folder / "link").entries.size(), 1u);

    const auto systemErrorOf = [](const std::filesystem::path& path) {
        try {
            load(path);
        } catch (const SystemError& error) {
            return std::pair(error.errorNumber(), std::string(error.what()));
        }
        return std::pair(0, std::string());
    };
    EXPECT_EQ(systemErrorOf(folder / "missing"),
              std::pair(ENOENT, std::string("No such file or directory")));
    EXPECT_EQ(systemErrorOf({}).first, EINVAL);
    // A NUL byte would end the path early and name "target" instead.
    EXPECT_EQ(systemErrorOf((folder / "target").native() + std::string("\0.txt", 5)).first, EINVAL);
}

// A reader over bytes in memory that hands them out in pieces of changing sizes, as a pipe
// does; `total` bytes in all, byte i being at(i).
template <typename ByteAt>
StreamReader piecesOf(std::uint64_t total, ByteAt at, std::uint32_t seed = 7) {
    auto position = std::make_shared<std::uint64_t>(0);
    auto random = std::make_shared<std::mt19937>(seed);
    return [=](std::span<std::uint8_t> buffer) {
        const std::uint64_t left = total - *position;
        std::uniform_int_distribution<std::size_t> size(1, 70'000);
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>({left, buffer.size(), size(*random)}));
        for (std::size_t i = 0; i < count; ++i) {
            buffer[i] = at(*position + i);
        }
        *position += count;
        return count;
    };
}

StreamReader piecesOf(const std::string& bytes, std::uint32_t seed = 7) {
    return piecesOf(
        bytes.size(), [bytes](std::uint64_t i) { return static_cast<std::uint8_t>(bytes[i]); },
        seed);
}

// A stream gives what the same bytes give as a file, however it arrives.
TEST_F(ChecksumListLoading, StreamsGiveWhatTheSameFileGives) {
    const std::string crc = "f cbf43926";
    const std::vector<std::string> lists = {
        "",
        gnuLine + "\r\n" + crc + "\r\n\r\n# c\rgarbage",
        repeated(gnuLine + "\n", 40'000) + "last " + "cbf43926",
        "\xFF\xFE" + utf16(u"f cbf43926\r\nx\n", UTF16ByteOrder::littleEndian),
        utf16(u"f cbf43926\n", UTF16ByteOrder::bigEndian),
        std::string("caf\xE9 cbf43926\n"),
    };
    for (const std::string& list : lists) {
        const std::string expected = summary(loadBytes(list));
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            EXPECT_EQ(summary(loadStream(piecesOf(list, seed), {})), expected) << list.size();
        }
    }
    EXPECT_EQ(readErrorOf([&] { loadStream(piecesOf(std::string("\xFF\xFEx")), {}); }),
              Code::unsupportedEncoding);

    // The stream's name gives the hint a file's name gives; the user's choice settles the rest.
    const std::string d64 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  e\n";
    EXPECT_EQ(loadStream(piecesOf(d64), "SHA256SUMS").entries.at(0).algorithm,
              HashAlgorithm::sha256);
    EXPECT_TRUE(loadStream(piecesOf(d64), {}).entries.empty());
    ListReadOptions chosen;
    chosen.ambiguousDigestAlgorithm = HashAlgorithm::blake3;
    EXPECT_EQ(loadStream(piecesOf(d64), {}, chosen).entries.at(0).algorithm, HashAlgorithm::blake3);
}

// No size is known beforehand: the byte limit holds as the stream goes.
TEST_F(ChecksumListLoading, AStreamIsHeldToTheSourceSizeLimit) {
    // Comment lines of 1 MiB each.
    const auto commentLines = [](std::uint64_t i) {
        return static_cast<std::uint8_t>((i + 1) % MiB == 0 ? '\n' : ';');
    };
    const auto limit = static_cast<std::uint64_t>(sourceSizeLimit);
    EXPECT_EQ(loadStream(piecesOf(limit, commentLines), {}).ignoredLineCount,
              sourceSizeLimit / static_cast<std::int64_t>(MiB));
    EXPECT_EQ(readErrorOf([&] { loadStream(piecesOf(limit + 1, commentLines), {}); }),
              Code::sourceFileTooLarge);
}

// A FIFO is read as a stream, also one whose writer comes later; a pipe this process holds is
// read to its end after its writer is gone, as a process substitution's is.
TEST_F(ChecksumListLoading, FIFOsAndOwnPipesAreReadAsStreams) {
    const std::string list = sfvLine + "\n" + gnuLine + "\n";
    const std::filesystem::path fifo = folder / "MD5SUMS";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        FileHandle end(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(end.isOpen());
        for (char byte : list) {  // in many small writes
            ASSERT_EQ(::write(end.descriptor(), &byte, 1), 1);
        }
    });
    const ChecksumListParseResult fromFIFO = loadFileOrStream(fifo);
    writer.join();
    EXPECT_EQ(summary(fromFIFO), summary(loadBytes(list)));

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileHandle readEnd(ends[0]);
    ASSERT_EQ(::write(ends[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
    ::close(ends[1]);
    {
        // Opened anew, the pipe never ends on older kernels: a watchdog turns that wait into a
        // failure.
        std::stop_source watchdog;
        std::atomic<bool> done = false;
        std::thread guard([&] {
            for (int i = 0; i < 100 && !done; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            watchdog.request_stop();
        });
        ListReadOptions guarded;
        guarded.stopToken = watchdog.get_token();
        ChecksumListParseResult fromPipe;
        EXPECT_NO_THROW(fromPipe = loadFileOrStream("/dev/fd/" + std::to_string(ends[0]), guarded));
        done = true;
        guard.join();
        EXPECT_EQ(summary(fromPipe), summary(loadBytes(list)));
    }

    // Files are loaded as load loads them; other items are refused alike.
    EXPECT_EQ(summary(loadFileOrStream(write(list))), summary(loadBytes(list)));
    std::filesystem::create_directory(folder / "folder");
    for (const std::filesystem::path& path :
         {folder / "folder", std::filesystem::path("/dev/null")}) {
        EXPECT_EQ(readErrorOf([&] { loadFileOrStream(path); }), Code::notRegularFile) << path;
    }

    // Waiting for a writer that never comes ends with a stop.
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop.request_stop();
    });
    ListReadOptions options;
    options.stopToken = stop.get_token();
    EXPECT_THROW(loadFileOrStream(fifo, options), CancellationError);
    stopper.join();
}

// Retargeting a symbolic link leaves the opened file untouched: only the path can tell.
TEST_F(ChecksumListLoading, APathThatNowNamesAnotherFileIsAChange) {
    write(sfvLine, "first");
    write(sfvLine, "second");
    std::filesystem::create_symlink("first", folder / "list");
    const OpenedChecksumList opened = openRegularListForReading(folder / "list");
    EXPECT_NO_THROW(validateListUnchanged(opened.handle, folder / "list", opened.snapshot));
    std::filesystem::create_symlink("second", folder / "new link");
    std::filesystem::rename(folder / "new link", folder / "list");
    EXPECT_EQ(readErrorOf(
                  [&] { validateListUnchanged(opened.handle, folder / "list", opened.snapshot); }),
              Code::fileChangedDuringRead);
}

TEST_F(ChecksumListLoading, CancellationEndsTheLoad) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(load(folder / "missing", stop.get_token()), CancellationError);

    const std::string list = sfvLine + "\n" + sfvLine;
    const std::filesystem::path path = write(list);
    for (std::size_t initial : {list.size(), std::size_t{3}}) {  // all in the prefix, or not
        FileHandle handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::lseek(handle.descriptor(), static_cast<off_t>(initial), SEEK_SET),
                  static_cast<off_t>(initial));
        EXPECT_THROW(
            loadUTF8Streaming(handle, static_cast<std::int64_t>(list.size()),
                              bytesOf(list.substr(0, initial)), std::nullopt, stop.get_token()),
            CancellationError);
    }
}

// Arbitrary bytes end in a result or a read error, never in a crash, a hang or another
// exception; a result keeps its own invariants.
TEST_F(ChecksumListLoading, ArbitraryBytesGiveAResultOrAReadError) {
    const std::string alphabet = std::string("\0\n\r \t*\\();#=-xX0189abcdefABCDEF", 31) +
                                 "\xC3\xA9\xD8\xDC\xFE\xFF\x80\xED\xF0";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 400);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(length(random), '\0');
        for (char& byte : bytes) {
            byte = round % 4 == 0 ? static_cast<char>(anyByte(random)) : alphabet[pick(random)];
        }
        SCOPED_TRACE(::testing::PrintToString(bytes));
        try {
            const ChecksumListParseResult result = loadBytes(bytes);
            EXPECT_LE(result.warnings.size(), maximumWarningCount);
            EXPECT_LE(static_cast<std::int64_t>(result.warnings.size()),
                      result.unsupportedLineCount);
            for (const ChecksumListEntry& entry : result.entries) {
                const std::string& hash = entry.expectedHash;
                EXPECT_EQ(hash.size(), static_cast<std::size_t>(entry.algorithm.hexLength()));
                EXPECT_TRUE(isASCIIHex(hash) && std::none_of(hash.begin(), hash.end(), [](char c) {
                                return c >= 'A' && c <= 'F';
                            }));
            }
        } catch (const ChecksumListReadError& error) {
            EXPECT_EQ(error.code(), Code::unsupportedEncoding);
        }
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
