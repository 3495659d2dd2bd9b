#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HashAlgorithm.h"
#include "checksumlist/ChecksumList.h"

// What one line of a checksum list means. Three syntaxes are accepted:
//   BSD tag   "SHA256 (name) = digest"; a leading "\" marks an escaped name, as below
//   GNU       "digest  name", "digest *name", "digest\t*name", "digest\tname"; a leading "\"
//             marks a name written with coreutils escapes
//   SFV       "name crc32"; a leading "\" marks an escaped name, as above
// plus blank lines and comments ("; ..." always, "# ..." when no syntax accepts the line).
// A line shaped as a tag line or as a GNU line with an ambiguous digest is never read as SFV,
// even where its own syntax does not accept it.
// SHA-256 and BLAKE3 digests share a length, so a bare 64-digit GNU digest needs a preferred
// algorithm, which the list's file name may provide.
//
// Lines and names are bytes, UTF-8 where they are text; a byte that is not part of well-formed
// UTF-8 is an opaque character of a name, never white space. White space is the Unicode
// White_Space set throughout; blanks are the space separators and the tab. All functions are
// pure.
namespace orlinde::ChecksumListService {

// At most this many warnings are kept per list; further unsupported lines are only counted.
inline constexpr std::size_t maximumWarningCount = 100;
// A pasted checksum is considered only up to this many UTF-8 bytes.
inline constexpr std::size_t singleChecksumByteLimit = 65'536;

// Worded for every front end: each offers its own way to choose.
std::string ambiguousDigestWarning(std::int64_t lineNumber);
std::string unsupportedFormatWarning(std::int64_t lineNumber);
std::string unsupportedAlgorithmWarning(std::int64_t lineNumber, std::string_view algorithmName);

// The algorithm named by a line shaped as a tag line, "NAME (name) = digest", when NAME is
// none of the supported ones ("CRC32C", "SHA3-256", "BLAKE2b").
std::optional<std::string> unsupportedTagAlgorithm(std::string_view line);

// Classifies one line (terminator removed) and appends an entry or a warning, or counts it as
// ignored or unsupported. A byte-order mark that begins line 1 is dropped.
void processLine(std::string_view line, std::int64_t lineNumber,
                 std::optional<HashAlgorithm> preferredGNUAlgorithm,
                 std::vector<ChecksumListEntry>& entries, std::vector<std::string>& warnings,
                 std::int64_t& ignored, std::int64_t& unsupported);

// The entry that processLine would take from the line, if any; blank lines and comments give
// none.
std::optional<ChecksumListEntry> parseChecksumLine(
    std::string_view line, std::int64_t lineNumber,
    std::optional<HashAlgorithm> preferredGNUAlgorithm);

// "ALGORITHM (name) = digest". The last ") = " ends the name, so names may contain it. A
// leading "\" marks a name written with coreutils escapes, as in a GNU line.
std::optional<ChecksumListEntry> parseBSDLine(std::string_view line, std::int64_t lineNumber);

// "digest<separator>name". A 64-digit digest is accepted only when `preferredAlgorithm` is one
// of its candidates. Nothing is trimmed from the name.
std::optional<ChecksumListEntry> parseGNUStyleLine(std::string_view line, std::int64_t lineNumber,
                                                   std::optional<HashAlgorithm> preferredAlgorithm);

// "name crc32": the CRC is the text after the last white space; the white space before it
// separates, white space elsewhere belongs to the name. A leading "\" marks a name written
// with coreutils escapes, as in a GNU line.
std::optional<ChecksumListEntry> parseSFVLine(std::string_view line, std::int64_t lineNumber);

// Undoes coreutils' escaping: \n, \r and \\ become a line feed, a carriage return and one
// backslash; any other escape stays as written, and so does a trailing lone backslash.
std::string unescapeCoreutilsFilename(std::string_view name);

// True for a GNU line whose digest fits more than one algorithm (a file name is not needed).
bool isAmbiguousGNUStyleLine(std::string_view line);

// A preferred algorithm for ambiguous GNU lines, from the list's file name: its extension
// ("list.sha256"), else its base name ("sha512.txt", "SHA256SUMS", "b3sums.txt",
// "BLAKE3-CHECKSUMS"). It only ever chooses between candidates that a digest's length allows.
std::optional<HashAlgorithm> algorithmHint(const std::filesystem::path& location);

// The algorithm that settles ambiguous GNU lines: the list's name where it names one that
// shares its digest length with another, else the one the user chose, else the name's hint
// (which then only shapes the warning).
std::optional<HashAlgorithm> preferredGNUAlgorithm(const std::filesystem::path& location,
                                                   std::optional<HashAlgorithm> chosen);

// hashdeep's lists begin with the line "%%%% HASHDEEP-1.0"; a line "%%%% size,md5,...,filename"
// names the columns of the lines that follow, "## ..." lines are comments, and each other
// line gives one file: its columns in that order, separated by commas, the file name last
// (it may hold commas itself). Columns that name no supported algorithm are skipped.
struct HashdeepColumns {
    enum class Kind { size, digest, other };
    struct Column {
        Kind kind = Kind::other;
        HashAlgorithm algorithm = HashAlgorithm::md5;  // of a digest
    };
    std::vector<Column> columns;  // before the file name, which is always last
};

bool isHashdeepHeader(std::string_view line);
// Nothing for a line that is no column line or whose last column is not the file name.
std::optional<HashdeepColumns> parseHashdeepColumns(std::string_view line);
// One entry per supported digest of the line, each with the line's size; none for a line
// that does not fit the columns or holds no supported digest.
std::vector<ChecksumListEntry> parseHashdeepLine(std::string_view line, std::int64_t lineNumber,
                                                 const HashdeepColumns& columns);

// The warning processLine gives an unsupported line.
std::string unsupportedLineWarning(std::string_view line, std::int64_t lineNumber,
                                   std::optional<HashAlgorithm> preferredGNUAlgorithm);

// Reads the lines of one list in order: each by processLine, except in a list whose first
// line is hashdeep's header, whose lines are read by its columns.
//
// A clear-signed list (an OpenPGP signed message) is read for the text it signs: the armour,
// "-----BEGIN PGP SIGNED MESSAGE-----" with its header lines up to the first empty line, and
// the signature from "-----BEGIN PGP SIGNATURE-----" to "-----END PGP SIGNATURE-----", is
// neither an entry nor an unsupported line but counted apart, and a signed line that begins
// with "- " loses that dash escape. The signature itself is not checked here.
class ChecksumLineReader {
public:
    // Told the warning of every unsupported line, in line order, also beyond the
    // maximumWarningCount that are kept.
    using WarningObserver = std::function<void(const std::string& warning)>;

    explicit ChecksumLineReader(std::optional<HashAlgorithm> preferredGNUAlgorithm,
                                WarningObserver everyWarning = {})
        : preferredGNUAlgorithm_(preferredGNUAlgorithm), everyWarning_(std::move(everyWarning)) {}

    void process(std::string_view line, std::int64_t lineNumber,
                 std::vector<ChecksumListEntry>& entries, std::vector<std::string>& warnings,
                 std::int64_t& ignored, std::int64_t& unsupported);
    // Whether process would take an entry from the line, without changing what it knows.
    bool namesAFile(std::string_view line, std::int64_t lineNumber) const;

    std::optional<HashAlgorithm> preferredGNUAlgorithm() const { return preferredGNUAlgorithm_; }
    // The lines of signature armour seen so far.
    std::int64_t signatureArmourLineCount() const { return armourLines_; }

private:
    enum class Syntax { lines, hashdeep };
    enum class Armour { none, headers, signedText, signature };
    // Whether the line is armour, moving on to the part of the message it begins.
    bool takeArmour(std::string_view line);
    // The line as the signed text holds it.
    std::string_view withoutDashEscape(std::string_view line) const;
    void processContent(std::string_view line, std::int64_t lineNumber,
                        std::vector<ChecksumListEntry>& entries, std::vector<std::string>& warnings,
                        std::int64_t& ignored, std::int64_t& unsupported);

    std::optional<HashAlgorithm> preferredGNUAlgorithm_;
    WarningObserver everyWarning_;
    Syntax syntax_ = Syntax::lines;
    std::optional<HashdeepColumns> columns_;
    Armour armour_ = Armour::none;
    std::int64_t armourLines_ = 0;
    bool seenContent_ = false;  // a line other than armour: hashdeep's header must be the first
};

struct SingleChecksum {
    HashAlgorithm algorithm;
    std::string hash;  // lowercase hexadecimal, hexLength characters

    bool operator==(const SingleChecksum&) const = default;
};

// One pasted value: a bare digest (white space anywhere is ignored) or one checksum line in
// any of the three syntaxes. A bare digest is tried first. A preferred algorithm only settles
// an ambiguous length; a digest of another length keeps its own algorithm.
std::optional<SingleChecksum> extractSingleChecksum(
    std::string_view text, std::optional<HashAlgorithm> preferredAlgorithm = std::nullopt);

// True when pasted text is a digest, bare or in a GNU line, that fits more than one algorithm.
bool isAmbiguousSingleChecksum(std::string_view text);

}  // namespace orlinde::ChecksumListService
