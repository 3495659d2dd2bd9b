#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orlinde {
class BufferedFileWriter;
}

namespace orlinde::HashService {
struct FileHashResult;
}

// The formats a checksum list is exported in, one row each: every fact about a format (its
// label, names, extension, whether checkers read it back, its writer) is read from its row, by
// the export, the desktop's format picker and orlinde-cli alike. A new format is a new key, a
// new row and its writer. The verification report's formats have rows of their own
// (VerificationReport::reportFormats).
namespace orlinde::ListExport {

enum class Format { plainText, csv, json, gnu, bsd, sfv };

struct ListOptions;

// Which digests of a result a list holds.
enum class AlgorithmRule {
    every,      // each digest of each result
    oneOfGNU,   // exactly one algorithm, one that fitsGNUList
    crc32Only,  // the CRC-32 alone
};

// The line syntax of the checksum-list reader that reads a list back: parseGNUStyleLine,
// parseBSDLine, parseSFVLine (ChecksumListParsing.h). none: no checker reads it.
enum class ReadBack { none, gnuLine, bsdTagLine, sfvLine };

// What a format's writer is given with each result.
struct ListFormat;
struct ListWriting {
    const ListFormat& format;
    const ListOptions& options;
    const std::string& basePrefix;  // checkable lists: the base folder and "/"
    std::size_t index;              // how many results came before this one
    BufferedFileWriter& writer;
};

// A format's bytes: its opening, one result, its closing (either end may be absent).
struct ListFormatWriter {
    void (*open)(const ListOptions& options, BufferedFileWriter& writer);
    void (*add)(const HashService::FileHashResult& result, const ListWriting& writing);
    void (*close)(BufferedFileWriter& writer);
};

// The writers, one per format (ExportFormats.cpp).
namespace formatWriters {
extern const ListFormatWriter plainText, csv, json, gnu, bsd, sfv;
}

// Throws SFVNameError for a name an SFV list cannot hold (ListExport.h).
void requireSFVName(const std::filesystem::path& file, std::string_view listedName);

struct ListFormat {
    Format key{};
    std::string_view label{};     // the format picker's
    std::string_view cliName{};   // orlinde-cli hash -f NAME
    std::string_view listNoun{};  // as messages name such a list: "an SFV list"
    // The extension of the proposed name "checksums.EXT", and the extension (any letter case)
    // that chooses the format for a typed name. Empty where the name says what the list holds.
    std::string_view extension{};
    // The proposed name without an extension; a GNU list's is its algorithm's ("SHA256SUMS")
    // where it has one.
    std::string_view plainName{};
    // GNU: named after its algorithm ("SHA256SUMS", "*.sha256"), and chosen by such names
    // where orlinde-cli writes to one.
    bool namedByAlgorithm = false;
    ReadBack readBack = ReadBack::none;
    AlgorithmRule algorithms = AlgorithmRule::every;
    bool hasLines = true;  // false: no line ends to make NUL (-z)
    // A limit on the listed names beyond the base folder (SFV), or none.
    void (*requireName)(const std::filesystem::path& file, std::string_view listedName) = nullptr;
    // orlinde-cli's help: what the list is, after its name.
    std::string_view cliHelp{};
    const ListFormatWriter* writer = nullptr;

    // GNU, BSD and SFV: a checker reads it back, so its paths are relative to a base folder.
    constexpr bool isCheckable() const { return readBack != ReadBack::none; }
};

// The formats in the order the format picker lists them, each with its label.
inline constexpr ListFormat listFormats[] = {
    {.key = Format::plainText,
     .label = "Text",
     .cliName = "text",
     .listNoun = "a text list",
     .extension = "txt",
     .writer = &formatWriters::plainText},
    {.key = Format::csv,
     .label = "CSV",
     .cliName = "csv",
     .listNoun = "a CSV list",
     .extension = "csv",
     .writer = &formatWriters::csv},
    {.key = Format::json,
     .label = "JSON",
     .cliName = "json",
     .listNoun = "a JSON list",
     .extension = "json",
     .hasLines = false,
     .writer = &formatWriters::json},
    {.key = Format::gnu,
     .label = "GNU",
     .cliName = "gnu",
     .listNoun = "a GNU list",
     .plainName = "CHECKSUMS",
     .namedByAlgorithm = true,
     .readBack = ReadBack::gnuLine,
     .algorithms = AlgorithmRule::oneOfGNU,
     .cliHelp = "one algorithm other than CRC-32, as sha256sum and b3sum write it",
     .writer = &formatWriters::gnu},
    {.key = Format::bsd,
     .label = "BSD",
     .cliName = "bsd",
     .listNoun = "a BSD list",
     .plainName = "CHECKSUMS",
     .readBack = ReadBack::bsdTagLine,
     .cliHelp = "tag lines, as sha256sum --tag and cksum write them",
     .writer = &formatWriters::bsd},
    {.key = Format::sfv,
     .label = "SFV",
     .cliName = "sfv",
     .listNoun = "an SFV list",
     .extension = "sfv",
     .readBack = ReadBack::sfvLine,
     .algorithms = AlgorithmRule::crc32Only,
     .requireName = &requireSFVName,
     .cliHelp = "CRC-32",
     .writer = &formatWriters::sfv},
};

// The keys in picker order.
inline constexpr auto allFormats = [] {
    std::array<Format, std::size(listFormats)> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = listFormats[i].key;
    }
    return keys;
}();

// The row of a format.
const ListFormat& listFormat(Format format);
// The row orlinde-cli names so (-f), or nothing.
const ListFormat* listFormatNamed(std::string_view cliName);

// The lowercase extension of a file name without its dot ("Csv" -> "csv"); empty for none, and
// for a hidden file's name that has none (".json").
std::string lowercaseExtension(const std::filesystem::path& fileName);

}  // namespace orlinde::ListExport
