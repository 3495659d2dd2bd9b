/*
 * Checks what list exports write, byte for byte, and what they leave behind when they fail. The
 * tests build FileHashResult values in memory, pass them to ListExport::write or singly to a
 * ListWriter over a BufferedFileWriter, and compare the output with literals or with what the list
 * parsers read back. Others cover the format tables, file names, escaping and the common base
 * folder. Where an export is refused or breaks off, the folder is examined too: the
 * ExistingDestination fixture puts an old file there and demands it unchanged after a failed
 * write, a file outside the base folder or a cancellation.
 */
#include <algorithm>
#include <cctype>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ChecksumListParsing.h"
#include "export/BufferedFileWriter.h"
#include "export/ListExport.h"
#include "export/VerificationReport.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using HashService::FileHashResult;
using ListExport::Format;

// Different fill characters make a digest written for the wrong algorithm show up. The lengths are
// the real ones in hexadecimal: 64 digits for the 32 bytes of SHA-256 and BLAKE3, 32 for the 16
// bytes of MD5.
const std::string sha256Digest(64, '2');
const std::string blake3Digest(64, 'b');
const std::string md5Digest(32, '5');

// Builds a result without hashing anything. The tests never open these paths, so a case can put
// whatever bytes it needs into them.
FileHashResult result(std::string path, std::int64_t size, std::optional<double> modifiedAt,
                      DigestMap hashes) {
    FileHashResult r;
    r.path = std::move(path);
    r.fileSize = size;
    r.modifiedAt = modifiedAt;
    r.hashes = std::move(hashes);
    return r;
}

// A path with a double quote, a comma, spaces and a non-ASCII letter, with two digests and a
// time; and one with a single digest and no time.
std::vector<FileHashResult> sampleResults() {
    return {
        result("/data/a \"quoted\", file \xc3\xa9.txt", 1234, 1'700'000'000.75,
               {{HashAlgorithm::sha256, sha256Digest}, {HashAlgorithm::blake3, blake3Digest}}),
        result("/data/plain.bin", 0, std::nullopt, {{HashAlgorithm::md5, md5Digest}}),
    };
}

std::string exported(const std::vector<FileHashResult>& results, Format format) {
    test::TemporaryDirectory folder;
    ListExport::write(results, format, folder / "list");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"list"});  // nothing else left behind
    return test::readFile(folder / "list");
}

// A line is the algorithm, two blanks, the digest, two blanks and the path, with one line per
// digest. Size and time do not appear, and the quotes in the path stay as they are.
TEST(Export, PlainText) {
    EXPECT_EQ(exported(sampleResults(), Format::plainText),
              "SHA-256  " + sha256Digest +
                  "  /data/a \"quoted\", file \xc3\xa9.txt\n"
                  "BLAKE3  " +
                  blake3Digest +
                  "  /data/a \"quoted\", file \xc3\xa9.txt\n"
                  "MD5  " +
                  md5Digest + "  /data/plain.bin\n");
}

// A result with two digests takes two rows that repeat the path and the size. Path and algorithm
// are quoted, and a quote inside the path is doubled. Digest and size stand bare, and the time has
// no column.
TEST(Export, CSV) {
    EXPECT_EQ(exported(sampleResults(), Format::csv),
              "file,algorithm,hash,size_bytes\n"
              "\"/data/a \"\"quoted\"\", file \xc3\xa9.txt\",\"SHA-256\"," +
                  sha256Digest +
                  ",1234\n"
                  "\"/data/a \"\"quoted\"\", file \xc3\xa9.txt\",\"BLAKE3\"," +
                  blake3Digest +
                  ",1234\n"
                  "\"/data/plain.bin\",\"MD5\"," +
                  md5Digest + ",0\n");
}

// Keys come in alphabetical order, so BLAKE3 stands before SHA-256, the reverse of the plain text.
// The time 1,700,000,000.75 is written as 22:13:20Z, its fraction cut off and not rounded up to
// :21. A result without a time has no modifiedAt key, rather than a null.
TEST(Export, JSON) {
    EXPECT_EQ(exported(sampleResults(), Format::json),
              "[\n"
              "  {\n"
              "    \"file\" : \"/data/a \\\"quoted\\\", file \xc3\xa9.txt\",\n"
              "    \"hashes\" : {\n"
              "      \"BLAKE3\" : \"" +
                  blake3Digest +
                  "\",\n"
                  "      \"SHA-256\" : \"" +
                  sha256Digest +
                  "\"\n"
                  "    },\n"
                  "    \"modifiedAt\" : \"2023-11-14T22:13:20Z\",\n"
                  "    \"sizeBytes\" : 1234\n"
                  "  },\n"
                  "  {\n"
                  "    \"file\" : \"/data/plain.bin\",\n"
                  "    \"hashes\" : {\n"
                  "      \"MD5\" : \"" +
                  md5Digest +
                  "\"\n"
                  "    },\n"
                  "    \"sizeBytes\" : 0\n"
                  "  }\n"
                  "]\n");
}

// An empty list is written and not refused: plain text gives an empty file, CSV keeps its header,
// and JSON an array with an empty line between the brackets.
TEST(Export, EmptyLists) {
    EXPECT_EQ(exported({}, Format::plainText), "");
    EXPECT_EQ(exported({}, Format::csv), "file,algorithm,hash,size_bytes\n");
    EXPECT_EQ(exported({}, Format::json), "[\n\n]\n");
}

TEST(Export, EscapesAndBytesThatAreNotUTF8) {
    // Plain text passes the line break, the control byte and the backslash through, and replaces
    // just the byte FF, which is not UTF-8, with U+FFFD (EF BF BD). JSON has to escape the other
    // three as well.
    const std::vector<FileHashResult> odd = {result(
        "/odd/new\nline\x01\\back\xff.bin", 1, std::nullopt, {{HashAlgorithm::crc32, "0000abcd"}})};
    EXPECT_EQ(exported(odd, Format::plainText),
              "CRC-32  0000abcd  /odd/new\nline\x01\\back\xef\xbf\xbd.bin\n");
    const std::string json = exported(odd, Format::json);
    EXPECT_NE(json.find("\"file\" : \"/odd/new\\nline\\u0001\\\\back\xef\xbf\xbd.bin\""),
              std::string::npos)
        << json;

    // Each byte that begins no UTF-8 sequence is one U+FFFD; a byte order mark is a character
    // of the name like any other, also where it begins the path.
    const std::string bom = "\xef\xbb\xbf";
    struct Case {
        std::string path;
        std::string written;
    };
    // The first name ends with two bytes of an unfinished three-byte character and gives two
    // U+FFFD, not one for the broken sequence. The second is a surrogate in UTF-8 form, which
    // UTF-8 forbids, so its three bytes give three.
    const std::vector<Case> cases = {
        {"t\xe2\x82", "t\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {bom + "name", bom + "name"},
        {bom + bom + "name", bom + bom + "name"},
        {"sub/" + bom + "name", "sub/" + bom + "name"},
    };
    for (const Case& c : cases) {
        const std::vector<FileHashResult> one = {
            result(c.path, 1, std::nullopt, {{HashAlgorithm::crc32, "0000abcd"}})};
        EXPECT_EQ(exported(one, Format::plainText), "CRC-32  0000abcd  " + c.written + "\n")
            << c.path;
    }
}

// Both expected lists follow the order of ListExport::allFormats, so a format that is added or
// moved there changes them. GNU and BSD have an empty extension; their proposed names are whole
// words such as SHA256SUMS and CHECKSUMS.
TEST(Export, FormatsInPickerOrder) {
    std::vector<std::string> labels;
    std::vector<std::string> extensions;
    for (Format format : ListExport::allFormats) {
        labels.emplace_back(ListExport::rawValue(format));
        extensions.emplace_back(ListExport::fileExtension(format));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Text", "CSV", "JSON", "GNU", "BSD", "SFV"}));
    EXPECT_EQ(extensions, (std::vector<std::string>{"txt", "csv", "json", "", "", "sfv"}));
}

TEST(Export, SuggestedFileNames) {
    struct Case {
        Format format;
        std::optional<HashAlgorithm> algorithm;
        std::string name;
    };
    // The algorithm shapes the GNU names. The JSON, BSD and SFV rows pass one too and still get
    // their fixed names.
    const std::vector<Case> cases = {
        {Format::plainText, {}, "checksums.txt"},
        {Format::csv, {}, "checksums.csv"},
        {Format::json, HashAlgorithm::sha256, "checksums.json"},
        {Format::gnu, HashAlgorithm::md5, "MD5SUMS"},
        {Format::gnu, HashAlgorithm::sha1, "SHA1SUMS"},
        {Format::gnu, HashAlgorithm::sha224, "SHA224SUMS"},
        {Format::gnu, HashAlgorithm::sha256, "SHA256SUMS"},
        {Format::gnu, HashAlgorithm::sha384, "SHA384SUMS"},
        {Format::gnu, HashAlgorithm::sha512, "SHA512SUMS"},
        {Format::gnu, HashAlgorithm::blake3, "B3SUMS"},
        {Format::bsd, HashAlgorithm::sha256, "CHECKSUMS"},
        {Format::sfv, HashAlgorithm::crc32, "checksums.sfv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListExport::suggestedFileName(c.format, c.algorithm), c.name);
    }
    // CRC-32 has no GNU row above because an export refuses that pair, as
    // CheckableListsNeedTheirOptions shows.
    EXPECT_FALSE(ListExport::fitsGNUList(HashAlgorithm::crc32));
}

TEST(Export, FormatForFileName) {
    // The extension is what follows the last dot, in any letter case, so a.b.Csv is CSV. The name
    // "trailing." has an empty one, which must not match the GNU and BSD formats, whose extension
    // is empty too.
    const std::vector<std::pair<std::string, std::optional<Format>>> cases = {
        {"checksums.txt", Format::plainText},
        {"LIST.TXT", Format::plainText},
        {"a.b.Csv", Format::csv},
        {"/some/folder/out.json", Format::json},
        {"release.SFV", Format::sfv},
        {"SHA256SUMS", std::nullopt},
        {"notes.md", std::nullopt},
        {"trailing.", std::nullopt},
        {".json", std::nullopt},  // a hidden file's name, without an extension
    };
    for (const auto& [name, format] : cases) {
        EXPECT_EQ(ListExport::formatForFileName(name), format) << name;
    }
}

// Every row's names lead back to it: its -f name, and its proposed name by its extension in
// any letter case; a name without one (CHECKSUMS) chooses nothing. The report's rows likewise.
TEST(ListFormats, EachRowsNamesLeadBackToIt) {
    // Rows are compared by address, so the lookups must return the table's own entry and not a
    // copy. The loop takes row by reference for the same reason.
    for (const ListExport::ListFormat& row : ListExport::listFormats) {
        SCOPED_TRACE(std::string(row.label));
        EXPECT_EQ(ListExport::listFormatNamed(row.cliName), &row);
        EXPECT_EQ(&ListExport::listFormat(row.key), &row);
        const std::string proposed = ListExport::suggestedFileName(row.key);
        std::string shouted = proposed;
        // The lambda takes an unsigned char because toupper is undefined for negative values other
        // than EOF, which a plain char can hold.
        std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::optional<Format> expected =
            row.extension.empty() ? std::nullopt : std::optional<Format>(row.key);
        EXPECT_EQ(ListExport::formatForFileName(proposed), expected) << proposed;
        EXPECT_EQ(ListExport::formatForFileName("/folder/" + shouted), expected) << shouted;
    }
    EXPECT_EQ(ListExport::listFormatNamed("Text"), nullptr);  // labels are not -f names
    for (const VerificationReport::ReportFormat& row : VerificationReport::reportFormats()) {
        SCOPED_TRACE(std::string(row.label));
        EXPECT_EQ(VerificationReport::formatForFileName("report." + std::string(row.extension)),
                  row.key);
    }
    EXPECT_EQ(VerificationReport::formatForFileName("report.txt"), std::nullopt);
    EXPECT_EQ(VerificationReport::nameEndingsText(), ".csv or .json");
}

// A row that says checkers read it back names the line syntax that does: each line written
// parses with it to the path, algorithm and digest written, an escaped name too.
TEST(ListFormats, CheckableListsReadBackWithTheirLineSyntax) {
    namespace checklist = ChecksumListService;
    const std::string crc = "0a1b2c3d";
    for (const std::string& name : {std::string("sub/a b.txt"), std::string("back\\slash")}) {
        // Both digests are given because the formats differ in what they take: GNU writes the
        // SHA-256 named in the options, SFV the CRC-32, and BSD a line for each.
        const FileHashResult written =
            result("/base/" + name, 3, std::nullopt,
                   {{HashAlgorithm::sha256, sha256Digest}, {HashAlgorithm::crc32, crc}});
        for (const ListExport::ListFormat& row : ListExport::listFormats) {
            if (row.readBack == ListExport::ReadBack::none) {
                continue;
            }
            SCOPED_TRACE(std::string(row.label) + " " + name);
            std::string bytes;
            // The writer passes its bytes to this callback in blocks, so bytes is complete only
            // after the flush. finish has to come before that flush, or what it adds would stay in
            // the buffer.
            BufferedFileWriter writer([&](std::string_view block) { bytes += block; });
            ListExport::ListWriter list(row.key, {"/base", HashAlgorithm::sha256}, writer);
            list.add(written);
            list.finish();
            writer.flush();
            ASSERT_TRUE(bytes.ends_with('\n'));
            const std::string_view line = std::string_view(bytes).substr(0, bytes.find('\n'));
            std::optional<ChecksumListEntry> entry;
            // GNU lines do not name their algorithm, so the caller passes it in. BSD lines carry
            // it, and SFV stands for CRC-32.
            switch (row.readBack) {
                case ListExport::ReadBack::gnuLine:
                    entry = checklist::parseGNUStyleLine(line, 1, HashAlgorithm::sha256);
                    break;
                case ListExport::ReadBack::bsdTagLine:
                    entry = checklist::parseBSDLine(line, 1);
                    break;
                case ListExport::ReadBack::sfvLine:
                    entry = checklist::parseSFVLine(line, 1);
                    break;
                case ListExport::ReadBack::none:
                    break;
            }
            ASSERT_TRUE(entry.has_value()) << bytes;
            EXPECT_EQ(entry->relativePath, name);
            // SFV lists hold the CRC in capitals, 0A1B2C3D, while the value expected here is
            // 0a1b2c3d, so the parser has to return it in lower case.
            const std::string& digest =
                entry->algorithm == HashAlgorithm::crc32 ? crc : sha256Digest;
            EXPECT_EQ(entry->expectedHash, digest);
        }
    }
}

// The lists checkers read back, byte for byte, relative to /base: a plain name, a folder,
// each character that makes coreutils escape, and a name that is not UTF-8, kept as it is.
TEST(Export, CheckableListsByteForByte) {
    const std::string crc = "0a1b2c3d";
    const auto digests = [&](char fill) {
        return DigestMap{{HashAlgorithm::md5, std::string(32, fill)},
                         {HashAlgorithm::blake3, std::string(64, fill)},
                         {HashAlgorithm::crc32, crc}};
    };
    // The last result has an MD5 digest alone: it must appear in the GNU MD5 list and the BSD list
    // and be missing from the BLAKE3 and SFV lists. The path with "/./" must come out as "sub
    // dir/b".
    const std::vector<FileHashResult> results = {
        result("/base/a.txt", 1, std::nullopt, digests('1')),
        result("/base/sub dir/./b", 2, std::nullopt, digests('2')),
        result("/base/back\\slash", 3, std::nullopt, digests('3')),
        result("/base/new\nline\rcr", 4, std::nullopt, digests('4')),
        result("/base/caf\xe9", 5, std::nullopt, {{HashAlgorithm::md5, std::string(32, '5')}}),
    };
    const std::string m1(32, '1'), m2(32, '2'), m3(32, '3'), m4(32, '4'), m5(32, '5');
    const std::string b1(64, '1'), b2(64, '2'), b3(64, '3'), b4(64, '4');
    struct Case {
        Format format;
        std::optional<HashAlgorithm> algorithm;
        std::string expected;
    };
    // An escaped line starts with a backslash, which tells a reader to undo the escapes in the
    // name; it stands before the digest in GNU lines, before the algorithm in BSD lines and before
    // the name in SFV lines. The byte E9 stays as it is, unlike in plain text, since a name with a
    // replaced byte would no longer lead to its file.
    const std::vector<Case> cases = {
        {Format::gnu, HashAlgorithm::md5,
         m1 + "  a.txt\n" + m2 + "  sub dir/b\n\\" + m3 + "  back\\\\slash\n\\" + m4 +
             "  new\\nline\\rcr\n" + m5 + "  caf\xe9\n"},
        // a result without the algorithm's digest is left out
        {Format::gnu, HashAlgorithm::blake3,
         b1 + "  a.txt\n" + b2 + "  sub dir/b\n\\" + b3 + "  back\\\\slash\n\\" + b4 +
             "  new\\nline\\rcr\n"},
        {Format::bsd, std::nullopt,
         "MD5 (a.txt) = " + m1 + "\nBLAKE3 (a.txt) = " + b1 + "\nCRC32 (a.txt) = " + crc +
             "\nMD5 (sub dir/b) = " + m2 + "\nBLAKE3 (sub dir/b) = " + b2 +
             "\nCRC32 (sub dir/b) = " + crc + "\n\\MD5 (back\\\\slash) = " + m3 +
             "\n\\BLAKE3 (back\\\\slash) = " + b3 + "\n\\CRC32 (back\\\\slash) = " + crc +
             "\n\\MD5 (new\\nline\\rcr) = " + m4 + "\n\\BLAKE3 (new\\nline\\rcr) = " + b4 +
             "\n\\CRC32 (new\\nline\\rcr) = " + crc + "\nMD5 (caf\xe9) = " + m5 + "\n"},
        {Format::sfv, std::nullopt,
         "a.txt 0A1B2C3D\nsub dir/b 0A1B2C3D\n\\back\\\\slash 0A1B2C3D\n"
         "\\new\\nline\\rcr 0A1B2C3D\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ListExport::rawValue(c.format)));
        test::TemporaryDirectory folder;
        ListExport::write(results, c.format, {"/base", c.algorithm}, folder / "list");
        EXPECT_EQ(test::readFile(folder / "list"), c.expected);
        // The base folder may be given with a trailing "/" or unstandardised.
        ListExport::write(results, c.format, {"/other/../base/", c.algorithm}, folder / "list");
        EXPECT_EQ(test::readFile(folder / "list"), c.expected);
    }
    test::TemporaryDirectory folder;
    ListExport::write({}, Format::sfv, {"/base", {}}, folder / "empty");
    EXPECT_EQ(test::readFile(folder / "empty"), "");
}

// What coreutils' -z writes: every line ends with NUL and names keep their bytes, escapes
// and all; JSON has no lines to end so.
TEST(Export, NULTerminatedLines) {
    // When lines end with NUL, a line break inside a name cannot be mistaken for the end of a
    // line, so neither name is escaped and no line gets the leading backslash.
    const std::vector<FileHashResult> results = {
        result("/base/new\nline", 1, std::nullopt, {{HashAlgorithm::crc32, "0a1b2c3d"}}),
        result("/base/back\\slash", 2, std::nullopt, {{HashAlgorithm::crc32, "00000000"}}),
    };
    using namespace std::string_literals;
    struct Case {
        Format format;
        std::string expected;
    };
    // The s suffix keeps the whole literal; converted from plain char pointers, the texts would
    // end at their first NUL. An octal digit straight after \0 would be read as part of the
    // escape, so a new case must split the literal there. The CSV header ends with NUL too.
    const std::vector<Case> cases = {
        {Format::plainText,
         "CRC-32  0a1b2c3d  /base/new\nline\0CRC-32  00000000  /base/back\\slash\0"s},
        {Format::csv,
         "file,algorithm,hash,size_bytes\0\"/base/new\nline\",\"CRC-32\",0a1b2c3d,1\0"
         "\"/base/back\\slash\",\"CRC-32\",00000000,2\0"s},
        {Format::bsd, "CRC32 (new\nline) = 0a1b2c3d\0CRC32 (back\\slash) = 00000000\0"s},
        {Format::sfv, "new\nline 0A1B2C3D\0back\\slash 00000000\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ListExport::rawValue(c.format)));
        test::TemporaryDirectory folder;
        // The third member asks for NUL line ends. Plain text and CSV keep the absolute paths in
        // spite of the base folder; BSD and SFV shorten them.
        ListExport::ListOptions options{"/base", std::nullopt, true};
        ListExport::write(results, c.format, options, folder / "list");
        EXPECT_EQ(test::readFile(folder / "list"), c.expected);
    }
    test::TemporaryDirectory folder;
    EXPECT_THROW(
        ListExport::write(results, Format::json, {"/base", std::nullopt, true}, folder / "list"),
        std::invalid_argument);
    EXPECT_TRUE(folder.entries().empty());
}

// SFV reads a line that begins with ";" as a comment, and takes every blank before the CRC
// for the separator: such names are refused before anything is written, naming the file.
TEST(Export, NamesSFVCannotHoldAreRefusedBeforeWriting) {
    struct Case {
        std::string name;  // beneath /base
        bool refused;
    };
    // Blanks include Unicode ones such as C2 A0 and E3 80 80, while A0 or 80 alone is no character
    // and is accepted, so looking at the last byte is not enough. Leading blanks pass because the
    // separator is the blank next to the CRC: "  leading 00000000" still has just one there.
    const std::vector<Case> cases = {
        {";semi", true},
        {"trailing ", true},
        {"tab\t", true},
        {"no-break space\xc2\xa0", true},
        {"ideographic space\xe3\x80\x80", true},
        {"line separator\xe2\x80\xa8", true},
        {"stray byte\xa0", false},  // the second byte of a no-break space, alone
        {"blank then stray \x80", false},
        {"a;b", false},
        {"sub/;inner", false},  // the line begins with "sub/"
        {"  leading", false},
        {"caf\xe9", false},  // not UTF-8, and no blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The harmless file comes first, so a writer that met the bad name only on its way through
        // the list would already have produced a line. The old file must survive even so.
        const std::vector<FileHashResult> results = {
            result("/base/plain", 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}}),
            result("/base/" + c.name, 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}}),
        };
        test::TemporaryDirectory folder;
        test::writeFile(folder / "list.sfv", std::string("old\n"));
        if (!c.refused) {
            ListExport::write(results, Format::sfv, {"/base", std::nullopt}, folder / "list.sfv");
            EXPECT_EQ(test::readFile(folder / "list.sfv"),
                      "plain 00000000\n" + c.name + " 00000000\n");
            continue;
        }
        try {
            ListExport::write(results, Format::sfv, {"/base", std::nullopt}, folder / "list.sfv");
            ADD_FAILURE() << "written";
        } catch (const ListExport::SFVNameError& error) {
            // The error carries the full path, such as /base/;semi, and not the relative name that
            // the line would have held. Its message also names formats that can hold the file.
            EXPECT_EQ(error.file(), results[1].path);
            EXPECT_NE(std::string(error.what()).find("\"" + results[1].path.native() + "\""),
                      std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("GNU or BSD"), std::string::npos);
        }
        EXPECT_EQ(test::readFile(folder / "list.sfv"), "old\n");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"list.sfv"});
        // Written one result at a time, the refused result adds nothing.
        std::string written;
        BufferedFileWriter writer([&](std::string_view block) { written += block; });
        ListExport::ListWriter list(Format::sfv, {"/base", std::nullopt}, writer);
        list.add(results[0]);
        // The ListWriter refuses a result when it is added, so the line of the first one stands.
        // Keeping the old destination in such a case is up to ListExport::write, as checked above.
        EXPECT_THROW(list.add(results[1]), ListExport::SFVNameError);
        writer.flush();
        EXPECT_EQ(written, "plain 00000000\n");
    }
    EXPECT_STREQ(ListExport::SFVNameError("/base/;semi", ";semi").what(),
                 "An SFV list cannot hold the name \"/base/;semi\": a name that begins with \";\" "
                 "reads back as a comment. Save GNU or BSD lines instead.");
    // GNU and BSD lines hold them.
    test::TemporaryDirectory folder;
    // This name has both troubles, a leading ";" and a trailing blank. BSD lines put it in
    // brackets after the algorithm, so neither can be misread.
    ListExport::write(
        {result("/base/;semi ", 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}})},
        Format::bsd, {"/base", std::nullopt}, folder / "CHECKSUMS");
    EXPECT_EQ(test::readFile(folder / "CHECKSUMS"), "CRC32 (;semi ) = 00000000\n");
}

// Results written one at a time, the output passed on after each, give the bytes of the
// whole list: nothing of a result waits for the next one.
TEST(Export, ResultsWrittenAsTheyCome) {
    for (Format format : {Format::plainText, Format::csv, Format::json, Format::bsd}) {
        SCOPED_TRACE(std::string(ListExport::rawValue(format)));
        const std::vector<FileHashResult> results = {
            result("/data/one", 1, std::nullopt, {{HashAlgorithm::md5, md5Digest}}),
            result("/data/two", 2, 1.0e9, {{HashAlgorithm::sha256, sha256Digest}}),
        };
        test::TemporaryDirectory folder;
        ListExport::write(results, format, {"/data", std::nullopt}, folder / "list");
        const std::string whole = test::readFile(folder / "list");

        std::vector<std::string> blocks;
        BufferedFileWriter writer([&](std::string_view block) { blocks.emplace_back(block); });
        ListExport::ListWriter list(format, {"/data", std::nullopt}, writer);
        for (const FileHashResult& r : results) {
            list.add(r);
            // Forces out what the writer holds after each result, so the first block shows exactly
            // what was ready before the second result was known.
            writer.flush();
        }
        // Adds what closes the list, such as the JSON bracket; without it the joined blocks would
        // lack the end of the whole file.
        list.finish();
        writer.flush();
        std::string joined;
        for (const std::string& block : blocks) {
            joined += block;
        }
        EXPECT_EQ(joined, whole);
        // Each result's block ends with a whole line (JSON: a whole record).
        ASSERT_GE(blocks.size(), 2u);
        EXPECT_NE(blocks[0].find("one"), std::string::npos);
        EXPECT_EQ(blocks[0].find("two"), std::string::npos);
        // A JSON record is followed by a comma only when another record comes, which is not known
        // yet at the first flush, so that block need not end with a line break.
        if (format != Format::json) {
            EXPECT_TRUE(blocks[0].ends_with('\n'));
        }
    }
}

TEST(Export, CheckableListsNeedTheirOptions) {
    test::TemporaryDirectory folder;
    const std::vector<FileHashResult> one = {
        result("/base/a", 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}})};
    const std::vector<ListExport::ListOptions> refused = {
        {"/base", HashAlgorithm::crc32},  // no GNU checker reads CRC-32
        {"/base", std::nullopt},
        {"base", HashAlgorithm::md5},  // not absolute
    };
    for (const auto& options : refused) {
        EXPECT_THROW(ListExport::write(one, Format::gnu, options, folder / "list"),
                     std::invalid_argument);
    }
    // This overload takes no options, so there is no base folder to make the names relative to.
    EXPECT_THROW(ListExport::write(one, Format::sfv, folder / "list"), std::invalid_argument);
    EXPECT_TRUE(folder.entries().empty());
}

TEST(Export, DeepestCommonFolder) {
    const auto at = [](std::string path) { return result(std::move(path), 0, std::nullopt, {}); };
    struct Case {
        std::vector<FileHashResult> results;
        std::string folder;
    };
    // The folders that hold the files are compared, with "." and ".." resolved first: /a/b/c/f and
    // /a/b/d/g lie in /a/b/c and /a/b/d, which share /a/b. An empty list gives an empty path, not
    // "/".
    const std::vector<Case> cases = {
        {{at("/a/b/c/f"), at("/a/b/d/g")}, "/a/b"},
        {{at("/a/b/f")}, "/a/b"},
        {{at("/a/b/f"), at("/a/b")}, "/a"},     // /a/b is the second file, not a folder
        {{at("/a/bc/f"), at("/a/b/f")}, "/a"},  // components, not characters
        {{at("/a/x/../b/f"), at("/a/b/./g")}, "/a/b"},
        {{at("/f"), at("/a/g")}, "/"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListExport::deepestCommonFolder(c.results).native(), c.folder);
    }
}

// Writers escape a backslash too; a checker's printed verdicts escape only line breaks.
TEST(Export, CoreutilsEscaping) {
    using ListExport::EscapeWhen;
    struct Case {
        std::string path;
        EscapeWhen when;
        bool escaped;
        std::string text;
    };
    // With lineBreak a lone backslash is left as it is, but once a line break forces escaping,
    // backslashes are doubled too. Otherwise a real backslash followed by the letter n would read
    // back as a line break. The byte E9 passes unchanged in either case.
    const std::vector<Case> cases = {
        {"plain name", EscapeWhen::backslashOrLineBreak, false, "plain name"},
        {"a\\b", EscapeWhen::backslashOrLineBreak, true, "a\\\\b"},
        {"a\\b", EscapeWhen::lineBreak, false, "a\\b"},
        {"a\\b\nc\rd", EscapeWhen::lineBreak, true, "a\\\\b\\nc\\rd"},
        {"caf\xe9\n", EscapeWhen::backslashOrLineBreak, true, "caf\xe9\\n"},
        {"car\rret", EscapeWhen::lineBreak, true, "car\\rret"},
        {"", EscapeWhen::backslashOrLineBreak, false, ""},
    };
    for (const Case& c : cases) {
        const auto escaped = ListExport::coreutilsEscaped(c.path, c.when);
        EXPECT_EQ(escaped.escaped, c.escaped) << c.path;
        EXPECT_EQ(ListExport::needsCoreutilsEscaping(c.path, c.when), c.escaped) << c.path;
        EXPECT_EQ(escaped.text, c.text) << c.path;
    }
}

// Enough results to need several buffer flushes.
std::vector<FileHashResult> manyResults() {
    std::vector<FileHashResult> results;
    // Two digests of 64 characters make 5000 × 128 = 640,000 bytes before paths are counted, far
    // beyond the 64 KiB at which the file-size limit stops an export.
    for (int i = 0; i < 5000; ++i) {
        results.push_back(
            result("/data/file-" + std::to_string(i), i, 1.0e9,
                   {{HashAlgorithm::sha256, sha256Digest}, {HashAlgorithm::blake3, blake3Digest}}));
    }
    return results;
}

struct ExistingDestination : ::testing::Test {
    test::TemporaryDirectory folder;
    // Initialised from folder, so it must stay declared after it. googletest builds a new fixture
    // object, and with it a new folder, for each test.
    std::filesystem::path destination = folder / "checksums.txt";
    void SetUp() override { test::writeFile(destination, std::string("old content")); }
    void expectUntouched() {
        EXPECT_EQ(test::readFile(destination), "old content");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"checksums.txt"});
    }
};

TEST_F(ExistingDestination, IsReplacedInOneStep) {
    // The inode number identifies the file itself. The old file still exists while the new one is
    // being written, so its number cannot be handed to the new one, and comparing the two is
    // reliable.
    struct stat before {};
    ::stat(destination.c_str(), &before);
    ListExport::write(sampleResults(), Format::csv, destination);
    struct stat after {};
    ::stat(destination.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed into place, not rewritten
    EXPECT_EQ(test::readFile(destination).rfind("file,algorithm,hash,size_bytes\n", 0), 0u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"checksums.txt"});
}

TEST_F(ExistingDestination, StaysUntouchedWhenTheDiskFillsMidway) {
    // A file-size limit makes a write fail with EFBIG after 64 KiB, as a full disk would.
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    // Beyond the limit the kernel also sends SIGXFSZ, which ends the process by default. When it
    // is ignored, write fails with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    // The hard limit stays as it is, because an unprivileged process could not raise it again
    // afterwards.
    limited.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    try {
        ListExport::write(manyResults(), Format::json, destination);
        ADD_FAILURE() << "the failed write was reported as a success";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), EFBIG);
    }
    // Limit and signal handling belong to the whole process, so both are put back before later
    // tests write files.
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);
    expectUntouched();
}

TEST_F(ExistingDestination, StaysUntouchedWhenAFileLiesOutsideTheBaseFolder) {
    // The path of the third file begins with the same characters as the base folder, so a plain
    // prefix comparison would let it through. Folder names have to match as whole components.
    const std::vector<FileHashResult> results = {
        result("/data/lists/a", 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}}),
        result("/data/photos/b", 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}}),
        result("/data/listsmore/c", 1, std::nullopt, {{HashAlgorithm::crc32, "00000000"}}),
    };
    for (Format format : {Format::gnu, Format::bsd, Format::sfv}) {
        try {
            // None of the results has a SHA-256 digest, yet the GNU export must still refuse: a
            // file that would be left out of the list counts as well.
            ListExport::write(results, format, {"/data/lists", HashAlgorithm::sha256}, destination);
            ADD_FAILURE() << "written although files lie outside";
        } catch (const ListExport::FilesOutsideBaseFolderError& error) {
            EXPECT_EQ(error.workingFolder(), "/data");
            EXPECT_STREQ(error.what(),
                         "Not every file lies inside /data/lists. Save the list in /data or a "
                         "folder above it.");
        }
        expectUntouched();
    }
    // A file named like the base folder is not beneath it either.
    EXPECT_THROW(ListExport::requireFilesBeneath({results[0]}, "/data/lists/a"),
                 ListExport::FilesOutsideBaseFolderError);
    // The root already ends with its separator, so a check that simply appended another one would
    // refuse these files.
    EXPECT_NO_THROW(ListExport::requireFilesBeneath(results, "/"));
}

TEST_F(ExistingDestination, StaysUntouchedWhenCancelledMidway) {
    std::stop_source stop;
    std::size_t written = 0;
    EXPECT_THROW(ListExport::write(manyResults(), Format::plainText, destination, stop.get_token(),
                                   [&](std::size_t count) {
                                       // Receives the running count of results. The stop requested
                                       // at 2500 must take effect before the next call, or written
                                       // would end up higher. By then 2500 × 128 = 320,000 bytes
                                       // of digests have been produced, and none of them may show
                                       // in the destination.
                                       written = count;
                                       if (count == 2500) {
                                           stop.request_stop();
                                       }
                                   }),
                 CancellationError);
    EXPECT_EQ(written, 2500u);
    expectUntouched();
}

TEST(Export, MissingFolderIsASystemError) {
    test::TemporaryDirectory folder;
    try {
        // The export must not create the missing folder: the parent stays empty, and the error
        // keeps the system's own ENOENT.
        ListExport::write(sampleResults(), Format::plainText, folder / "no such folder" / "list");
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace orlinde
