/*
 * Turns the text of a checksum list, line by line, into entries of path, algorithm and digest,
 * with a count and a limited number of warnings for what cannot be read. ChecksumLineReader keeps
 * the state between lines: it takes signature armour out first, then hands each remaining line
 * either to the stateless tag, GNU and SFV parsers, tried in that order, or to the hashdeep parser
 * once a list has opened with that header. Lines must therefore reach it in file order, starting
 * at number 1. The same parsers also serve a single pasted checksum, and a list's file name can
 * supply the algorithm where a digest's length fits several.
 */
#include "checksumlist/ChecksumListParsing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "DigestText.h"
#include "UTF8Encoding.h"
#include "UnicodeWhiteSpace.h"
#include "errors/ErrorCatalog.h"

namespace orlinde::ChecksumListService {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Tested in this order. A single space followed by anything else is no separator.
constexpr std::array<std::string_view, 4> gnuSeparators = {"  ", " *", "\t*", "\t"};

// The longest comes first, because "SHA256CHECKSUMS" also ends with "SUMS", and cutting that off
// would leave "SHA256CHECK", not the algorithm's name.
constexpr std::array<std::string_view, 3> hintSuffixes = {"CHECKSUMS", "SUMS", "SUM"};

// A byte-wise scan finds exactly the code points a decoding walk would: no well-formed
// sequence begins inside another, and a byte of none is never white space.
std::size_t firstWhiteSpace(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (whiteSpaceLengthAt(text, i) > 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the last white space begins.
std::size_t lastWhiteSpace(std::string_view text) {
    for (std::size_t end = text.size(); end > 0; --end) {
        const auto byte = static_cast<unsigned char>(text[end - 1]);
        // White space below 0x80 is the space and the range from tab to carriage return. Another
        // ASCII byte cannot be the end of a multi-byte white space, so the costlier look backwards
        // is left to the bytes from 0x80 up.
        if (byte < 0x80) {
            if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
                return end - 1;
            }
            continue;
        }
        if (const std::size_t length = whiteSpaceLengthBefore(text, end)) {
            return end - length;
        }
    }
    return std::string_view::npos;
}

bool isBlankLine(std::string_view line) {
    return trimmedWhiteSpace(line).empty();
}

// The length of the GNU separator that `rest` begins with, or 0 when there is none.
std::size_t gnuSeparatorLength(std::string_view rest) {
    // The first match wins, so "\t*" has to be tried before "\t"; otherwise the star would become
    // the first character of the path. Two bytes are taken at most: in "   a" the separator is two
    // spaces and the path is " a", with its own leading space.
    for (std::string_view separator : gnuSeparators) {
        if (rest.starts_with(separator)) {
            return separator.size();
        }
    }
    return 0;
}

// Leaves expectedSize alone; parseHashdeepLine fills it in afterwards, as hashdeep lines are the
// ones here that can carry a size.
ChecksumListEntry makeEntry(std::int64_t lineNumber, std::string relativePath,
                            HashAlgorithm algorithm, std::string digest) {
    ChecksumListEntry entry;
    entry.lineNumber = lineNumber;
    entry.relativePath = std::move(relativePath);
    entry.algorithm = algorithm;
    entry.expectedHash = std::move(digest);
    return entry;
}

// The digest of a GNU line as its tool writes it, hexadecimal digits and nothing else, in
// lower case; nothing for any other spelling, which normalizedHex then judges. This spares
// the common line the general normalisation and its copies.
std::optional<std::string> plainLowercaseHex(std::string_view token) {
    std::string hex;
    hex.reserve(token.size());
    for (const char character : token) {
        if ((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f')) {
            hex.push_back(character);
        } else if (character >= 'A' && character <= 'F') {
            // Capitals are folded to lower case here, so a digest written in upper case also stays
            // on this quick path and is compared in one spelling.
            hex.push_back(static_cast<char>(character - 'A' + 'a'));
        } else {
            return std::nullopt;
        }
    }
    return hex;
}

// What HashAlgorithm::detect and the preference decide for a digest of this many digits.
std::optional<HashAlgorithm> algorithmOfLength(std::size_t length,
                                               std::optional<HashAlgorithm> preferred) {
    // `only` holds the last algorithm found with this length and means something just when
    // `candidates` is 1. Where the length is unique it decides alone and the preference is not
    // consulted. Where several share it, the preference counts if it is one of them; a preference
    // of another length gives nothing, as does a length no algorithm has.
    std::optional<HashAlgorithm> only;
    std::size_t candidates = 0;
    bool preferredFits = false;
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        if (static_cast<std::size_t>(algorithm.hexLength()) == length) {
            only = algorithm;
            ++candidates;
            preferredFits = preferredFits || algorithm == preferred;
        }
    }
    if (candidates == 1) {
        return only;
    }
    return preferredFits ? preferred : std::nullopt;
}

// Requires the exact length as well as hexadecimal digits, so a truncated digest is refused
// instead of being kept as one that could not match.
bool isDigestOf(const std::string& digest, HashAlgorithm algorithm) {
    return !digest.empty() && digest.size() == static_cast<std::size_t>(algorithm.hexLength()) &&
           isASCIIHex(digest);
}

bool contains(const std::vector<HashAlgorithm>& algorithms, HashAlgorithm algorithm) {
    return std::find(algorithms.begin(), algorithms.end(), algorithm) != algorithms.end();
}

// The ASCII letters and digits of a file name, in upper case: "sha-256_sums" gives
// "SHA256SUMS". Every other byte, as every algorithm name is ASCII, is left out.
std::string asciiAlphanumericsInUpperCase(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char character : text) {
        if (character >= 'a' && character <= 'z') {
            kept.push_back(static_cast<char>(character - 'a' + 'A'));
        } else if ((character >= 'A' && character <= 'Z') ||
                   (character >= '0' && character <= '9')) {
            kept.push_back(character);
        }
    }
    return kept;
}

// Characters of an algorithm's name in a tag line: "SHA3-256", "BLAKE2b", "SHA512/256".
bool isAlgorithmNameCharacter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '_' ||
           character == '/';
}

constexpr std::string_view tagClosing = ") = ";

// The algorithm name of a line shaped as a BSD tag line, "NAME (name) = digest", whether or
// not the name is one this program knows and the digest has its length.
std::optional<std::string_view> tagLineAlgorithmName(std::string_view line) {
    if (line.starts_with('\\')) {
        line.remove_prefix(1);
    }
    // The first "(" and the last ") = " bound the name, so the path between them may contain
    // either. In "CRC32C (a) = 1234abcd" they stand at 7 and 9: the text before 7, trimmed, is
    // "CRC32C", and the digest begins at 9 + 4 = 13.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(tagClosing);
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return std::nullopt;
    }
    const std::string_view name = trimmedBlanks(line.substr(0, open));
    if (name.empty() || !std::all_of(name.begin(), name.end(), isAlgorithmNameCharacter)) {
        return std::nullopt;
    }
    // The digest need only be hexadecimal, of whatever length, because the length that an unknown
    // algorithm calls for is not known here.
    const std::string digest = normalizedHex(line.substr(close + tagClosing.size()));
    if (digest.empty() || !isASCIIHex(digest)) {
        return std::nullopt;
    }
    return name;
}

// A warning about one line, as the error catalog words it.
std::string lineWarning(ErrorCode code, std::int64_t lineNumber, std::string name = {}) {
    ErrorArguments arguments;
    arguments.line = lineNumber;
    arguments.name = std::move(name);
    return englishMessage(code, arguments);
}

// Repeated by each function that may be given a raw line, since a mark left in place would stand
// in front of the first digest or algorithm name and spoil the match.
std::string_view withoutByteOrderMark(std::string_view line, std::int64_t lineNumber) {
    if (lineNumber == 1 && line.starts_with(byteOrderMark)) {
        line.remove_prefix(byteOrderMark.size());
    }
    return line;
}

// Escapes are decoded only behind the leading "\" mark. Without it a backslash is an ordinary
// character of the name, and "a\nb" keeps its four characters.
std::string nameAsWritten(std::string_view name, bool escaped) {
    return escaped ? unescapeCoreutilsFilename(name) : std::string(name);
}

}  // namespace

std::string ambiguousDigestWarning(std::int64_t lineNumber) {
    return lineWarning(ErrorCode::ambiguousDigestLine, lineNumber);
}

std::string unsupportedAlgorithmWarning(std::int64_t lineNumber, std::string_view algorithmName) {
    return lineWarning(ErrorCode::unsupportedAlgorithmLine, lineNumber, std::string(algorithmName));
}

// Gives a name only where the line has the shape of a tag line and the algorithm is unknown. A
// known algorithm with a digest of the wrong length gives nothing, so that line gets a different
// warning from unsupportedLineWarning.
std::optional<std::string> unsupportedTagAlgorithm(std::string_view line) {
    const std::optional<std::string_view> name = tagLineAlgorithmName(line);
    if (!name || HashAlgorithm::manifestName(*name)) {
        return std::nullopt;
    }
    return std::string(*name);
}

std::string unsupportedFormatWarning(std::int64_t lineNumber) {
    return lineWarning(ErrorCode::unsupportedFormatLine, lineNumber);
}

std::optional<ChecksumListEntry> parseChecksumLine(
    std::string_view line, std::int64_t lineNumber,
    std::optional<HashAlgorithm> preferredGNUAlgorithm) {
    line = withoutByteOrderMark(line, lineNumber);
    // Semicolon lines are dropped before any syntax is tried, so an SFV comment that happens to
    // end in eight hexadecimal digits is not taken for an entry.
    if (isBlankLine(line) || line.starts_with(';')) {
        return std::nullopt;
    }
    // The syntaxes come before the "#" test: "# 1234abcd" is an SFV entry for a file named "#".
    std::optional<ChecksumListEntry> entry = parseBSDLine(line, lineNumber);
    if (!entry) {
        entry = parseGNUStyleLine(line, lineNumber, preferredGNUAlgorithm);
    }
    // A line shaped as a tag line or as a GNU line is that, even where it is not accepted:
    // its last word may still look like a CRC ("CRC32C (a) = 1234abcd", or a BLAKE3 line for
    // a name ending in eight hexadecimal digits), but it is no SFV line.
    if (!entry && !tagLineAlgorithmName(line) && !isAmbiguousGNUStyleLine(line)) {
        entry = parseSFVLine(line, lineNumber);
    }
    return entry;
}

// Sorts the line into exactly one of three outcomes: an entry, an ignored line or an unsupported
// one. The "#" test follows the parsing, so a line beginning with "#" is a comment only if no
// syntax accepted it.
void processLine(std::string_view line, std::int64_t lineNumber,
                 std::optional<HashAlgorithm> preferredGNUAlgorithm,
                 std::vector<ChecksumListEntry>& entries, std::vector<std::string>& warnings,
                 std::int64_t& ignored, std::int64_t& unsupported) {
    std::optional<ChecksumListEntry> entry =
        parseChecksumLine(line, lineNumber, preferredGNUAlgorithm);
    if (entry) {
        entries.push_back(std::move(*entry));
        return;
    }
    line = withoutByteOrderMark(line, lineNumber);
    const std::string_view trimmed = trimmedWhiteSpace(line);
    if (trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with(';')) {
        ++ignored;
        return;
    }
    // Counted before the limit on warnings is looked at, so the total stays right when further
    // warnings are no longer kept.
    ++unsupported;
    if (warnings.size() < maximumWarningCount) {
        warnings.push_back(unsupportedLineWarning(line, lineNumber, preferredGNUAlgorithm));
    }
}

// Goes from the most specific reason to the least. The ambiguity warning is given only while no
// preference exists; with one that did not settle the line, asking for a choice would not help,
// and the general format warning is used.
std::string unsupportedLineWarning(std::string_view line, std::int64_t lineNumber,
                                   std::optional<HashAlgorithm> preferredGNUAlgorithm) {
    line = withoutByteOrderMark(line, lineNumber);
    if (const std::optional<std::string> algorithm = unsupportedTagAlgorithm(line)) {
        return unsupportedAlgorithmWarning(lineNumber, *algorithm);
    }
    if (isAmbiguousGNUStyleLine(line) && !preferredGNUAlgorithm) {
        return ambiguousDigestWarning(lineNumber);
    }
    return unsupportedFormatWarning(lineNumber);
}

std::optional<ChecksumListEntry> parseBSDLine(std::string_view line, std::int64_t lineNumber) {
    // coreutils marks a tag line whose name it escaped with a leading "\", as it does a GNU
    // line; without this, its own --tag output for such names would be unreadable.
    const bool escaped = line.starts_with('\\');
    if (escaped) {
        line.remove_prefix(1);
    }
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = line.rfind(tagClosing);
    // A ") = " that is missing or stands before the "(" is refused here, which also keeps the
    // unsigned subtraction for the path's length below from wrapping around.
    if (close == std::string_view::npos || close <= open) {
        return std::nullopt;
    }
    const std::optional<HashAlgorithm> algorithm =
        HashAlgorithm::manifestName(trimmedBlanks(line.substr(0, open)));
    if (!algorithm) {
        return std::nullopt;
    }
    std::string digest = normalizedHex(line.substr(close + tagClosing.size()));
    if (!isDigestOf(digest, *algorithm)) {
        return std::nullopt;
    }
    // Everything between the outer brackets, untrimmed: "MD5 (a (1).txt) = …" gives "a (1).txt".
    const std::string_view path = line.substr(open + 1, close - open - 1);
    return makeEntry(lineNumber, nameAsWritten(path, escaped), *algorithm, std::move(digest));
}

std::optional<ChecksumListEntry> parseGNUStyleLine(
    std::string_view line, std::int64_t lineNumber,
    std::optional<HashAlgorithm> preferredAlgorithm) {
    const bool escaped = line.starts_with('\\');
    if (escaped) {
        line.remove_prefix(1);
    }
    if (line.empty()) {
        return std::nullopt;
    }
    // The digest is the text up to the first white space, and its length then picks the algorithm.
    // Where that length is shared and no preference fits, the line is refused here, and
    // isAmbiguousGNUStyleLine lets the caller tell this case from plain bad format.
    const std::size_t space = firstWhiteSpace(line);
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string> digest = plainLowercaseHex(line.substr(0, space));
    std::optional<HashAlgorithm> algorithm;
    if (digest) {
        algorithm = algorithmOfLength(digest->size(), preferredAlgorithm);
    } else {
        // Judged as it is kept: normalised once. HashAlgorithm::detect would normalise it a
        // second time and take "0x0x…" for the digest "0x…" stands for.
        std::string normalized = normalizedHex(line.substr(0, space));
        if (isASCIIHex(normalized)) {
            algorithm = algorithmOfLength(normalized.size(), preferredAlgorithm);
        }
        digest = std::move(normalized);
    }
    if (!algorithm) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(space);
    const std::size_t separator = gnuSeparatorLength(rest);
    // A digest followed by one space and a name stops here. parseChecksumLine may then still try
    // it as an SFV line, where the last word has to be the CRC.
    if (separator == 0) {
        return std::nullopt;
    }
    // The rest of the line is the path as it stands, including any white space at its end, since a
    // file name may contain it.
    const std::string_view path = rest.substr(separator);
    if (path.empty()) {
        return std::nullopt;
    }
    return makeEntry(lineNumber, nameAsWritten(path, escaped), *algorithm, std::move(*digest));
}

// Reads the line from its end: the last word must be a CRC-32 and what precedes it is the name,
// which may itself contain spaces. For "a b.txt 1234abcd" the last white space is at 7, the CRC
// starts at 8 and the path is the first seven bytes.
std::optional<ChecksumListEntry> parseSFVLine(std::string_view line, std::int64_t lineNumber) {
    // Names with a backslash or a line break are written with coreutils escapes here too,
    // behind the same leading "\" mark.
    const bool escaped = line.starts_with('\\');
    if (escaped) {
        line.remove_prefix(1);
    }
    const std::size_t space = lastWhiteSpace(line);
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t crcStart = space + whiteSpaceLengthAt(line, space);
    // White space at the very end of the line leaves no word after it, and the line is refused;
    // nothing is trimmed here beforehand.
    if (crcStart == line.size()) {
        return std::nullopt;
    }
    std::string crc = normalizedHex(line.substr(crcStart));
    if (!isDigestOf(crc, HashAlgorithm::crc32)) {
        return std::nullopt;
    }
    // Drops the whole run of white space before the CRC, as names are often padded into a column.
    // In "a   1234abcd" pathEnd goes from 3 to 1, leaving "a". Steps are whole characters, because
    // a white space may take several bytes.
    std::size_t pathEnd = space;
    while (pathEnd > 0) {
        const std::size_t length = whiteSpaceLengthBefore(line, pathEnd);
        if (length == 0) {
            break;
        }
        pathEnd -= length;
    }
    // Nothing but white space stood before the CRC, so there is no name.
    if (pathEnd == 0) {
        return std::nullopt;
    }
    return makeEntry(lineNumber, nameAsWritten(line.substr(0, pathEnd), escaped),
                     HashAlgorithm::crc32, std::move(crc));
}

// One pass with one flag, so a backslash produced by an escape is not read again: two backslashes
// followed by "n" become a backslash and an "n", not a line break. An escape yields at most the
// two characters it was written with, so the reserved size is enough.
std::string unescapeCoreutilsFilename(std::string_view name) {
    std::string unescaped;
    unescaped.reserve(name.size());
    bool afterBackslash = false;
    for (const char character : name) {
        if (!afterBackslash) {
            if (character == '\\') {
                afterBackslash = true;
            } else {
                unescaped.push_back(character);
            }
            continue;
        }
        afterBackslash = false;
        if (character == 'n') {
            unescaped.push_back('\n');
        } else if (character == 'r') {
            unescaped.push_back('\r');
        } else if (character == '\\') {
            unescaped.push_back('\\');
        } else {
            // An unknown escape is kept with its backslash, as is a lone backslash at the end
            // below, so that no character of the name is lost.
            unescaped.push_back('\\');
            unescaped.push_back(character);
        }
    }
    if (afterBackslash) {
        unescaped.push_back('\\');
    }
    return unescaped;
}

// Looks at the digest's length and the separator, not at any preference, so it also holds for
// lines that a preference would settle. A byte-order mark is not removed here; the callers that
// handle list lines have done so.
bool isAmbiguousGNUStyleLine(std::string_view line) {
    if (line.starts_with('\\')) {
        line.remove_prefix(1);
    }
    const std::size_t space = firstWhiteSpace(line);
    if (space == std::string_view::npos) {
        return false;
    }
    return HashAlgorithm::detect(line.substr(0, space)).size() >= 2 &&
           gnuSeparatorLength(line.substr(space)) > 0;
}

// Tries the extension, then the whole stem, then the stem without a usual ending. For
// "SHA256SUMS.txt" the extension "txt" names no algorithm and neither does "SHA256SUMS", but
// without "SUMS" it leaves "SHA256".
std::optional<HashAlgorithm> algorithmHint(const std::filesystem::path& location) {
    const std::filesystem::path name = location.filename();
    const std::string extension = name.extension().native();
    // The extension comes with its dot, so a size above 1 means that at least one character
    // follows it.
    if (extension.size() > 1) {
        if (const auto algorithm =
                HashAlgorithm::manifestName(std::string_view(extension).substr(1))) {
            return algorithm;
        }
    }
    const std::string base = asciiAlphanumericsInUpperCase(name.stem().native());
    if (const auto algorithm = HashAlgorithm::manifestName(base)) {
        return algorithm;
    }
    for (std::string_view suffix : hintSuffixes) {
        if (base.ends_with(suffix)) {
            // The first ending that matches is final: if what remains names no algorithm, shorter
            // endings are not tried.
            return HashAlgorithm::manifestName(
                std::string_view(base).substr(0, base.size() - suffix.size()));
        }
    }
    return std::nullopt;
}

bool isHashdeepHeader(std::string_view line) {
    return trimmedWhiteSpace(line) == "%%%% HASHDEEP-1.0";
}

// Reads a line such as "%%%% size,md5,sha256,filename", which gives three columns. The file name
// must come last and gets no column of its own, because parseHashdeepLine takes whatever follows
// the last column as the path.
std::optional<HashdeepColumns> parseHashdeepColumns(std::string_view line) {
    constexpr std::string_view mark = "%%%% ";
    if (!line.starts_with(mark) || isHashdeepHeader(line)) {
        return std::nullopt;
    }
    const std::string_view list = trimmedWhiteSpace(line.substr(mark.size()));
    std::vector<std::string_view> names;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        names.push_back(
            list.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    if (names.size() < 2 || names.back() != "filename") {
        return std::nullopt;
    }
    HashdeepColumns columns;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        // A name that is neither "size" nor a known algorithm still gets its column, as leaving it
        // out would shift every later field by one.
        HashdeepColumns::Column column;
        if (names[i] == "size") {
            column.kind = HashdeepColumns::Kind::size;
        } else if (const auto algorithm = HashAlgorithm::manifestName(names[i])) {
            column.kind = HashdeepColumns::Kind::digest;
            column.algorithm = *algorithm;
        }
        columns.columns.push_back(column);
    }
    return columns;
}

// Gives one entry per digest column, all with the same line number, path and size. The result is
// empty if any known field is malformed, so a line is taken whole or not at all; a line without
// digest columns gives nothing either.
std::vector<ChecksumListEntry> parseHashdeepLine(std::string_view line, std::int64_t lineNumber,
                                                 const HashdeepColumns& columns) {
    std::optional<std::int64_t> size;
    std::vector<std::pair<HashAlgorithm, std::string>> digests;
    std::size_t start = 0;
    for (const HashdeepColumns::Column& column : columns.columns) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            return {};
        }
        const std::string_view field = line.substr(start, comma - start);
        start = comma + 1;
        if (column.kind == HashdeepColumns::Kind::size) {
            std::int64_t value = 0;
            // Decimal digits only, no sign, and within the range of a size.
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            // from_chars accepts a minus sign, reports an overflow through `error` and stops
            // quietly at the first other character, hence the separate tests. The test for an
            // empty field must precede front().
            if (field.empty() || field.front() == '-' || error != std::errc() ||
                end != field.data() + field.size()) {
                return {};
            }
            size = value;
        } else if (column.kind == HashdeepColumns::Kind::digest) {
            std::string digest = normalizedHex(field);
            if (!isDigestOf(digest, column.algorithm)) {
                return {};
            }
            digests.emplace_back(column.algorithm, std::move(digest));
        }
    }
    // One comma was consumed per column, so commas in the name survive: with the columns size and
    // md5, the line "5,…,a,b" leaves the path "a,b".
    const std::string_view path = line.substr(start);
    if (path.empty()) {
        return {};
    }
    std::vector<ChecksumListEntry> entries;
    // Bound by reference so that the digests are moved out of the vector instead of copied.
    for (auto& [algorithm, digest] : digests) {
        entries.push_back(makeEntry(lineNumber, std::string(path), algorithm, std::move(digest)));
        entries.back().expectedSize = size;
    }
    return entries;
}

void ChecksumLineReader::process(std::string_view line, std::int64_t lineNumber,
                                 std::vector<ChecksumListEntry>& entries,
                                 std::vector<std::string>& warnings, std::int64_t& ignored,
                                 std::int64_t& unsupported) {
    line = withoutByteOrderMark(line, lineNumber);
    // Armour is judged on the line as written, before a dash escape is removed. Otherwise the
    // escaped text "- -----BEGIN PGP SIGNATURE-----" would turn into a real marker and end the
    // signed text. Armour lines count neither as ignored nor as unsupported and leave seenContent_
    // unset, so a hashdeep header may still follow them.
    if (takeArmour(line)) {
        ++armourLines_;
        return;
    }
    line = withoutDashEscape(line);
    const std::size_t warningsBefore = warnings.size();
    const std::int64_t unsupportedBefore = unsupported;
    processContent(line, lineNumber, entries, warnings, ignored, unsupported);
    seenContent_ = true;
    // A rise in the count shows that this line was refused. If `warnings` grew too, its last
    // element is the message; if it was already full, the message is built anew, so the callback
    // hears of lines the list no longer has room for.
    if (everyWarning_ && unsupported > unsupportedBefore) {
        if (warnings.size() > warningsBefore) {
            everyWarning_(warnings.back());
        } else if (syntax_ == Syntax::lines) {
            everyWarning_(unsupportedLineWarning(line, lineNumber, preferredGNUAlgorithm_));
        } else {
            everyWarning_(unsupportedFormatWarning(lineNumber));
        }
    }
}

// Steps through the parts of a signed message: none, headers, signedText, signature and back to
// none, after which another message may begin. Returns true for lines that belong to the armour
// and must not be parsed. State lasts from line to line, so a signature without its end marker
// swallows the rest of the list.
bool ChecksumLineReader::takeArmour(std::string_view line) {
    constexpr std::string_view beginMessage = "-----BEGIN PGP SIGNED MESSAGE-----";
    constexpr std::string_view beginSignature = "-----BEGIN PGP SIGNATURE-----";
    constexpr std::string_view endSignature = "-----END PGP SIGNATURE-----";
    const std::string_view trimmed = trimmedWhiteSpace(line);
    switch (armour_) {
        case Armour::none:
            if (trimmed == beginMessage) {
                armour_ = Armour::headers;
                return true;
            }
            // A signature after the text it signs, as some tools append one.
            if (trimmed == beginSignature) {
                armour_ = Armour::signature;
                return true;
            }
            return false;
        case Armour::headers:
            // "Hash: SHA256" and the like, up to the empty line before the signed text.
            if (trimmed.empty()) {
                armour_ = Armour::signedText;
            }
            return true;
        case Armour::signedText:
            if (trimmed == beginSignature) {
                armour_ = Armour::signature;
                return true;
            }
            return false;
        case Armour::signature:
            if (trimmed == endSignature) {
                armour_ = Armour::none;
            }
            return true;
    }
    return false;
}

// In signed text a line that starts with a dash is written with "- " in front. Outside it those
// two characters belong to the line and stay.
std::string_view ChecksumLineReader::withoutDashEscape(std::string_view line) const {
    if (armour_ == Armour::signedText && line.starts_with("- ")) {
        return line.substr(2);
    }
    return line;
}

void ChecksumLineReader::processContent(std::string_view line, std::int64_t lineNumber,
                                        std::vector<ChecksumListEntry>& entries,
                                        std::vector<std::string>& warnings, std::int64_t& ignored,
                                        std::int64_t& unsupported) {
    // Only the first line that is not armour can switch to hashdeep, and even a blank line before
    // the header prevents it. No step here switches back, so all later lines are read as hashdeep
    // lines.
    if (!seenContent_ && isHashdeepHeader(line)) {
        syntax_ = Syntax::hashdeep;
    }
    if (syntax_ == Syntax::lines) {
        processLine(line, lineNumber, preferredGNUAlgorithm_, entries, warnings, ignored,
                    unsupported);
        return;
    }
    // Several runs may be written one after another, each with its header and columns.
    if (isHashdeepHeader(line) || isBlankLine(line) || line.starts_with("##")) {
        ++ignored;
        return;
    }
    if (std::optional<HashdeepColumns> columns = parseHashdeepColumns(line)) {
        // Replaces the columns of the run before, and the lines that follow are read by the new
        // ones. A data line that comes before any column line has nothing to be read by and counts
        // as unsupported.
        columns_ = std::move(columns);
        ++ignored;
        return;
    }
    std::vector<ChecksumListEntry> found;
    if (columns_) {
        found = parseHashdeepLine(line, lineNumber, *columns_);
    }
    if (found.empty()) {
        ++unsupported;
        if (warnings.size() < maximumWarningCount) {
            warnings.push_back(unsupportedFormatWarning(lineNumber));
        }
        return;
    }
    for (ChecksumListEntry& entry : found) {
        entries.push_back(std::move(entry));
    }
}

// Parses the line and throws the entries away, changing no count or state. The answer depends on
// the armour, syntax and columns that process has reached, so the same line may get another answer
// later.
bool ChecksumLineReader::namesAFile(std::string_view line, std::int64_t lineNumber) const {
    line = withoutDashEscape(line);
    if (syntax_ == Syntax::lines) {
        return parseChecksumLine(line, lineNumber, preferredGNUAlgorithm_).has_value();
    }
    return columns_ && !parseHashdeepLine(line, lineNumber, *columns_).empty();
}

std::optional<HashAlgorithm> preferredGNUAlgorithm(const std::filesystem::path& location,
                                                   std::optional<HashAlgorithm> chosen) {
    const std::optional<HashAlgorithm> hint = algorithmHint(location);
    // The count includes the algorithm itself, so more than 1 means that another one has digests
    // of the same length.
    const auto sharesItsLength = [](HashAlgorithm algorithm) {
        return std::count_if(HashAlgorithm::allCases().begin(), HashAlgorithm::allCases().end(),
                             [&](HashAlgorithm other) {
                                 return other.hexLength() == algorithm.hexLength();
                             }) > 1;
    };
    // A hint that settles a shared length outranks the user's choice. A hint whose length is
    // unique would settle nothing, as algorithmOfLength recognises such digests without it, so the
    // user's choice is then the more useful preference.
    if (hint && sharesItsLength(*hint)) {
        return hint;
    }
    return chosen ? chosen : hint;
}

// Tries the text as a bare digest first, then as a tag, GNU or SFV line. A bare digest that fits
// several algorithms, none of them preferred, ends the search with nothing;
// isAmbiguousSingleChecksum tells that case apart.
std::optional<SingleChecksum> extractSingleChecksum(
    std::string_view text, std::optional<HashAlgorithm> preferredAlgorithm) {
    if (text.size() > singleChecksumByteLimit) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimmedWhiteSpace(text);
    // From the text itself: detect normalises it as digest was, once.
    const std::vector<HashAlgorithm> candidates = HashAlgorithm::detect(trimmed);
    if (!candidates.empty()) {
        if (preferredAlgorithm && contains(candidates, *preferredAlgorithm)) {
            return SingleChecksum{*preferredAlgorithm, normalizedHex(trimmed)};
        }
        if (candidates.size() == 1) {
            return SingleChecksum{candidates.front(), normalizedHex(trimmed)};
        }
        return std::nullopt;
    }
    // The line number 1 is there because an entry needs one; the result keeps just the algorithm
    // and the digest, so number and path are dropped.
    std::optional<ChecksumListEntry> entry = parseBSDLine(trimmed, 1);
    if (!entry) {
        entry = parseGNUStyleLine(trimmed, 1, preferredAlgorithm);
    }
    if (!entry) {
        entry = parseSFVLine(trimmed, 1);
    }
    if (!entry) {
        return std::nullopt;
    }
    return SingleChecksum{entry->algorithm, std::move(entry->expectedHash)};
}

// Applies the same size limit and trimming as extractSingleChecksum, so both judge the same text.
// It takes no preference, so it stays true for a text that a fitting preference would resolve.
bool isAmbiguousSingleChecksum(std::string_view text) {
    if (text.size() > singleChecksumByteLimit) {
        return false;
    }
    const std::string_view trimmed = trimmedWhiteSpace(text);
    return HashAlgorithm::detect(trimmed).size() >= 2 || isAmbiguousGNUStyleLine(trimmed);
}

}  // namespace orlinde::ChecksumListService
