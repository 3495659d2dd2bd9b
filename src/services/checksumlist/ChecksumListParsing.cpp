#include "checksumlist/ChecksumListParsing.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <QChar>
#include <QList>

#include "DigestText.h"
#include "errors/ErrorCatalog.h"

namespace orlinde::ChecksumListService {
namespace {

constexpr char16_t byteOrderMark = 0xFEFF;

// Tested in this order. A single space followed by anything else is no separator.
constexpr std::array<QStringView, 4> gnuSeparators = {u"  ", u" *", u"\t*", u"\t"};

constexpr std::array<QStringView, 3> hintSuffixes = {u"CHECKSUMS", u"SUMS", u"SUM"};

bool isBlank(QChar character) {
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// Every White_Space character is in the BMP, so testing single UTF-16 units is exact.
qsizetype firstWhiteSpace(QStringView text) {
    const auto found = std::find_if(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    return found == text.end() ? -1 : found - text.begin();
}

qsizetype lastWhiteSpace(QStringView text) {
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i].isSpace()) {
            return i;
        }
    }
    return -1;
}

// The length of the GNU separator that `rest` begins with, or 0 when there is none.
qsizetype gnuSeparatorLength(QStringView rest) {
    for (QStringView separator : gnuSeparators) {
        if (rest.startsWith(separator)) {
            return separator.size();
        }
    }
    return 0;
}

ChecksumListEntry makeEntry(std::int64_t lineNumber, QString relativePath, HashAlgorithm algorithm,
                            std::string digest) {
    ChecksumListEntry entry;
    entry.lineNumber = lineNumber;
    entry.relativePath = std::move(relativePath);
    entry.algorithm = algorithm;
    entry.expectedHash = std::move(digest);
    return entry;
}

ChecksumListEntry makeEntry(std::int64_t lineNumber, QString relativePath, HashAlgorithm algorithm,
                            const QString& digest) {
    // ASCII by the time it gets here
    return makeEntry(lineNumber, std::move(relativePath), algorithm, digest.toStdString());
}

// The digest of a GNU line as its tool writes it, hexadecimal digits and nothing else, in
// lower case; nothing for any other spelling, which normalizedHex then judges. This spares
// the common line the Unicode case mapping and the copies of the general path.
std::optional<std::string> plainLowercaseHex(QStringView token) {
    std::string hex;
    hex.reserve(static_cast<std::size_t>(token.size()));
    for (QChar character : token) {
        const char16_t unit = character.unicode();
        if ((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f')) {
            hex.push_back(static_cast<char>(unit));
        } else if (unit >= u'A' && unit <= u'F') {
            hex.push_back(static_cast<char>(unit - u'A' + u'a'));
        } else {
            return std::nullopt;
        }
    }
    return hex;
}

// What HashAlgorithm::detect and the preference decide for a digest of this many digits.
std::optional<HashAlgorithm> algorithmOfLength(std::size_t length,
                                               std::optional<HashAlgorithm> preferred) {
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

bool isDigestOf(const QString& digest, HashAlgorithm algorithm) {
    return !digest.isEmpty() && digest.size() == algorithm.hexLength() && isASCIIHex(digest);
}

bool contains(const std::vector<HashAlgorithm>& algorithms, HashAlgorithm algorithm) {
    return std::find(algorithms.begin(), algorithms.end(), algorithm) != algorithms.end();
}

// Letters and numbers are judged per code point, so that letters outside the BMP survive.
QString withoutNonAlphanumerics(const QString& text) {
    QString kept;
    for (const uint codePoint : text.toUcs4()) {
        if (!QChar::isLetterOrNumber(static_cast<char32_t>(codePoint))) {
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            kept.append(QChar(QChar::highSurrogate(codePoint)));
            kept.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            kept.append(QChar(static_cast<char16_t>(codePoint)));
        }
    }
    return kept;
}

// Characters of an algorithm's name in a tag line: "SHA3-256", "BLAKE2b", "SHA512/256".
bool isAlgorithmNameCharacter(QChar character) {
    const char16_t unit = character.unicode();
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_' || unit == u'/';
}

// The algorithm name of a line shaped as a BSD tag line, "NAME (name) = digest", whether or
// not the name is one this program knows and the digest has its length.
std::optional<QStringView> tagLineAlgorithmName(QStringView line) {
    if (line.startsWith(u'\\')) {
        line = line.sliced(1);
    }
    const qsizetype open = line.indexOf(u'(');
    constexpr QStringView closing = u") = ";
    const qsizetype close = line.lastIndexOf(closing);
    if (open < 0 || close <= open) {
        return std::nullopt;
    }
    const QStringView name = trimmedBlanks(line.first(open));
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isAlgorithmNameCharacter)) {
        return std::nullopt;
    }
    const QString digest = normalizedHex(line.sliced(close + closing.size()));
    if (digest.isEmpty() || !isASCIIHex(digest)) {
        return std::nullopt;
    }
    return name;
}

// A warning about one line, as the error catalog words it.
QString lineWarning(ErrorCode code, std::int64_t lineNumber, std::string name = {}) {
    ErrorArguments arguments;
    arguments.line = lineNumber;
    arguments.name = std::move(name);
    return QString::fromStdString(englishMessage(code, arguments));
}

}  // namespace

QString ambiguousDigestWarning(std::int64_t lineNumber) {
    return lineWarning(ErrorCode::ambiguousDigestLine, lineNumber);
}

QString unsupportedAlgorithmWarning(std::int64_t lineNumber, QStringView algorithmName) {
    return lineWarning(ErrorCode::unsupportedAlgorithmLine, lineNumber,
                       algorithmName.toString().toStdString());
}

std::optional<QString> unsupportedTagAlgorithm(QStringView line) {
    const std::optional<QStringView> name = tagLineAlgorithmName(line);
    if (!name || HashAlgorithm::manifestName(*name)) {
        return std::nullopt;
    }
    return name->toString();
}

QString unsupportedFormatWarning(std::int64_t lineNumber) {
    return lineWarning(ErrorCode::unsupportedFormatLine, lineNumber);
}

std::optional<ChecksumListEntry> parseChecksumLine(
    QStringView line, std::int64_t lineNumber, std::optional<HashAlgorithm> preferredGNUAlgorithm) {
    if (lineNumber == 1 && line.startsWith(QChar(byteOrderMark))) {
        line = line.sliced(1);
    }
    if (line.trimmed().isEmpty() || line.startsWith(u';')) {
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

void processLine(QStringView line, std::int64_t lineNumber,
                 std::optional<HashAlgorithm> preferredGNUAlgorithm,
                 std::vector<ChecksumListEntry>& entries, std::vector<QString>& warnings,
                 std::int64_t& ignored, std::int64_t& unsupported) {
    std::optional<ChecksumListEntry> entry =
        parseChecksumLine(line, lineNumber, preferredGNUAlgorithm);
    if (entry) {
        entries.push_back(std::move(*entry));
        return;
    }
    if (lineNumber == 1 && line.startsWith(QChar(byteOrderMark))) {
        line = line.sliced(1);
    }
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';')) {
        ++ignored;
        return;
    }
    ++unsupported;
    if (warnings.size() < maximumWarningCount) {
        warnings.push_back(unsupportedLineWarning(line, lineNumber, preferredGNUAlgorithm));
    }
}

QString unsupportedLineWarning(QStringView line, std::int64_t lineNumber,
                               std::optional<HashAlgorithm> preferredGNUAlgorithm) {
    if (lineNumber == 1 && line.startsWith(QChar(byteOrderMark))) {
        line = line.sliced(1);
    }
    if (const std::optional<QString> algorithm = unsupportedTagAlgorithm(line)) {
        return unsupportedAlgorithmWarning(lineNumber, *algorithm);
    }
    if (isAmbiguousGNUStyleLine(line) && !preferredGNUAlgorithm) {
        return ambiguousDigestWarning(lineNumber);
    }
    return unsupportedFormatWarning(lineNumber);
}

std::optional<ChecksumListEntry> parseBSDLine(QStringView line, std::int64_t lineNumber) {
    // coreutils marks a tag line whose name it escaped with a leading "\", as it does a GNU
    // line; without this, its own --tag output for such names would be unreadable.
    const bool escaped = line.startsWith(u'\\');
    if (escaped) {
        line = line.sliced(1);
    }
    const qsizetype open = line.indexOf(u'(');
    if (open < 0) {
        return std::nullopt;
    }
    constexpr QStringView closing = u") = ";
    const qsizetype close = line.lastIndexOf(closing);
    if (close <= open) {
        return std::nullopt;
    }
    const std::optional<HashAlgorithm> algorithm =
        HashAlgorithm::manifestName(trimmedBlanks(line.first(open)));
    if (!algorithm) {
        return std::nullopt;
    }
    const QString digest = normalizedHex(line.sliced(close + closing.size()));
    if (!isDigestOf(digest, *algorithm)) {
        return std::nullopt;
    }
    const QStringView path = line.sliced(open + 1, close - open - 1);
    return makeEntry(lineNumber, escaped ? unescapeCoreutilsFilename(path) : path.toString(),
                     *algorithm, digest);
}

std::optional<ChecksumListEntry> parseGNUStyleLine(
    QStringView line, std::int64_t lineNumber, std::optional<HashAlgorithm> preferredAlgorithm) {
    const bool escaped = line.startsWith(u'\\');
    if (escaped) {
        line = line.sliced(1);
    }
    if (line.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype space = firstWhiteSpace(line);
    if (space < 0) {
        return std::nullopt;
    }
    std::optional<std::string> digest = plainLowercaseHex(line.first(space));
    std::optional<HashAlgorithm> algorithm;
    if (digest) {
        algorithm = algorithmOfLength(digest->size(), preferredAlgorithm);
    } else {
        // Judged as it is kept: normalised once. HashAlgorithm::detect would normalise it a
        // second time and take "0x0x…" for the digest "0x…" stands for.
        const QString normalized = normalizedHex(line.first(space));
        if (isASCIIHex(normalized)) {
            algorithm =
                algorithmOfLength(static_cast<std::size_t>(normalized.size()), preferredAlgorithm);
        }
        digest = normalized.toStdString();
    }
    if (!algorithm) {
        return std::nullopt;
    }
    const QStringView rest = line.sliced(space);
    const qsizetype separator = gnuSeparatorLength(rest);
    if (separator == 0) {
        return std::nullopt;
    }
    const QStringView path = rest.sliced(separator);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return makeEntry(lineNumber, escaped ? unescapeCoreutilsFilename(path) : path.toString(),
                     *algorithm, std::move(*digest));
}

std::optional<ChecksumListEntry> parseSFVLine(QStringView line, std::int64_t lineNumber) {
    // Names with a backslash or a line break are written with coreutils escapes here too,
    // behind the same leading "\" mark.
    const bool escaped = line.startsWith(u'\\');
    if (escaped) {
        line = line.sliced(1);
    }
    const qsizetype space = lastWhiteSpace(line);
    if (space < 0 || space == line.size() - 1) {
        return std::nullopt;
    }
    const QString crc = normalizedHex(line.sliced(space + 1));
    if (!isDigestOf(crc, HashAlgorithm::crc32)) {
        return std::nullopt;
    }
    qsizetype pathEnd = space;
    while (pathEnd > 0 && line[pathEnd - 1].isSpace()) {
        --pathEnd;
    }
    if (pathEnd == 0) {
        return std::nullopt;
    }
    const QStringView path = line.first(pathEnd);
    return makeEntry(lineNumber, escaped ? unescapeCoreutilsFilename(path) : path.toString(),
                     HashAlgorithm::crc32, crc);
}

QString unescapeCoreutilsFilename(QStringView name) {
    QString unescaped;
    unescaped.reserve(name.size());
    bool afterBackslash = false;
    for (QChar character : name) {
        if (!afterBackslash) {
            if (character == u'\\') {
                afterBackslash = true;
            } else {
                unescaped.append(character);
            }
            continue;
        }
        afterBackslash = false;
        if (character == u'n') {
            unescaped.append(u'\n');
        } else if (character == u'r') {
            unescaped.append(u'\r');
        } else if (character == u'\\') {
            unescaped.append(u'\\');
        } else {
            unescaped.append(u'\\');
            unescaped.append(character);
        }
    }
    if (afterBackslash) {
        unescaped.append(u'\\');
    }
    return unescaped;
}

bool isAmbiguousGNUStyleLine(QStringView line) {
    if (line.startsWith(u'\\')) {
        line = line.sliced(1);
    }
    const qsizetype space = firstWhiteSpace(line);
    if (space < 0) {
        return false;
    }
    return HashAlgorithm::detect(line.first(space)).size() >= 2 &&
           gnuSeparatorLength(line.sliced(space)) > 0;
}

std::optional<HashAlgorithm> algorithmHint(const std::filesystem::path& location) {
    const std::filesystem::path name = location.filename();
    // Linux file names are bytes; a name that is not UTF-8 only loses its invalid bytes here,
    // which are neither letters nor numbers anyway.
    const std::string extension = name.extension().native();
    if (extension.size() > 1) {
        const QString text =
            QString::fromUtf8(extension.data() + 1, static_cast<qsizetype>(extension.size() - 1));
        if (const auto algorithm = HashAlgorithm::manifestName(text)) {
            return algorithm;
        }
    }
    const std::string stem = name.stem().native();
    const QString base = withoutNonAlphanumerics(
        QString::fromUtf8(stem.data(), static_cast<qsizetype>(stem.size())).toUpper());
    if (const auto algorithm = HashAlgorithm::manifestName(base)) {
        return algorithm;
    }
    for (QStringView suffix : hintSuffixes) {
        if (base.endsWith(suffix)) {
            return HashAlgorithm::manifestName(QStringView(base).chopped(suffix.size()));
        }
    }
    return std::nullopt;
}

bool isHashdeepHeader(QStringView line) {
    return line.trimmed() == u"%%%% HASHDEEP-1.0";
}

std::optional<HashdeepColumns> parseHashdeepColumns(QStringView line) {
    constexpr QStringView mark = u"%%%% ";
    if (!line.startsWith(mark) || isHashdeepHeader(line)) {
        return std::nullopt;
    }
    const QList<QStringView> names = line.sliced(mark.size()).trimmed().split(u',');
    if (names.size() < 2 || names.back() != u"filename") {
        return std::nullopt;
    }
    HashdeepColumns columns;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        HashdeepColumns::Column column;
        if (names[i] == u"size") {
            column.kind = HashdeepColumns::Kind::size;
        } else if (const auto algorithm = HashAlgorithm::manifestName(names[i])) {
            column.kind = HashdeepColumns::Kind::digest;
            column.algorithm = *algorithm;
        }
        columns.columns.push_back(column);
    }
    return columns;
}

std::vector<ChecksumListEntry> parseHashdeepLine(QStringView line, std::int64_t lineNumber,
                                                 const HashdeepColumns& columns) {
    std::optional<std::int64_t> size;
    std::vector<std::pair<HashAlgorithm, QString>> digests;
    qsizetype start = 0;
    for (const HashdeepColumns::Column& column : columns.columns) {
        const qsizetype comma = line.indexOf(u',', start);
        if (comma < 0) {
            return {};
        }
        const QStringView field = line.sliced(start, comma - start);
        start = comma + 1;
        if (column.kind == HashdeepColumns::Kind::size) {
            bool valid = !field.isEmpty() && std::all_of(field.begin(), field.end(), [](QChar c) {
                return c.unicode() >= u'0' && c.unicode() <= u'9';
            });
            const qlonglong value = valid ? field.toLongLong(&valid) : 0;
            if (!valid) {
                return {};
            }
            size = value;
        } else if (column.kind == HashdeepColumns::Kind::digest) {
            QString digest = normalizedHex(field);
            if (!isDigestOf(digest, column.algorithm)) {
                return {};
            }
            digests.emplace_back(column.algorithm, std::move(digest));
        }
    }
    const QStringView path = line.sliced(start);
    if (path.isEmpty()) {
        return {};
    }
    std::vector<ChecksumListEntry> entries;
    for (const auto& [algorithm, digest] : digests) {
        entries.push_back(makeEntry(lineNumber, path.toString(), algorithm, digest));
        entries.back().expectedSize = size;
    }
    return entries;
}

void ChecksumLineReader::process(QStringView line, std::int64_t lineNumber,
                                 std::vector<ChecksumListEntry>& entries,
                                 std::vector<QString>& warnings, std::int64_t& ignored,
                                 std::int64_t& unsupported) {
    if (lineNumber == 1 && line.startsWith(QChar(byteOrderMark))) {
        line = line.sliced(1);
    }
    if (takeArmour(line)) {
        ++armourLines_;
        return;
    }
    line = withoutDashEscape(line);
    const std::size_t warningsBefore = warnings.size();
    const std::int64_t unsupportedBefore = unsupported;
    processContent(line, lineNumber, entries, warnings, ignored, unsupported);
    seenContent_ = true;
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

bool ChecksumLineReader::takeArmour(QStringView line) {
    constexpr QStringView beginMessage = u"-----BEGIN PGP SIGNED MESSAGE-----";
    constexpr QStringView beginSignature = u"-----BEGIN PGP SIGNATURE-----";
    constexpr QStringView endSignature = u"-----END PGP SIGNATURE-----";
    const QStringView trimmed = line.trimmed();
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
            if (trimmed.isEmpty()) {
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

QStringView ChecksumLineReader::withoutDashEscape(QStringView line) const {
    if (armour_ == Armour::signedText && line.startsWith(u"- ")) {
        return line.sliced(2);
    }
    return line;
}

void ChecksumLineReader::processContent(QStringView line, std::int64_t lineNumber,
                                        std::vector<ChecksumListEntry>& entries,
                                        std::vector<QString>& warnings, std::int64_t& ignored,
                                        std::int64_t& unsupported) {
    if (!seenContent_ && isHashdeepHeader(line)) {
        syntax_ = Syntax::hashdeep;
    }
    if (syntax_ == Syntax::lines) {
        processLine(line, lineNumber, preferredGNUAlgorithm_, entries, warnings, ignored,
                    unsupported);
        return;
    }
    // Several runs may be written one after another, each with its header and columns.
    if (isHashdeepHeader(line) || line.trimmed().isEmpty() || line.startsWith(u"##")) {
        ++ignored;
        return;
    }
    if (std::optional<HashdeepColumns> columns = parseHashdeepColumns(line)) {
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

bool ChecksumLineReader::namesAFile(QStringView line, std::int64_t lineNumber) const {
    line = withoutDashEscape(line);
    if (syntax_ == Syntax::lines) {
        return parseChecksumLine(line, lineNumber, preferredGNUAlgorithm_).has_value();
    }
    return columns_ && !parseHashdeepLine(line, lineNumber, *columns_).empty();
}

std::optional<HashAlgorithm> preferredGNUAlgorithm(const std::filesystem::path& location,
                                                   std::optional<HashAlgorithm> chosen) {
    const std::optional<HashAlgorithm> hint = algorithmHint(location);
    const auto sharesItsLength = [](HashAlgorithm algorithm) {
        return std::count_if(HashAlgorithm::allCases().begin(), HashAlgorithm::allCases().end(),
                             [&](HashAlgorithm other) {
                                 return other.hexLength() == algorithm.hexLength();
                             }) > 1;
    };
    if (hint && sharesItsLength(*hint)) {
        return hint;
    }
    return chosen ? chosen : hint;
}

std::optional<SingleChecksum> extractSingleChecksum(
    QStringView text, std::optional<HashAlgorithm> preferredAlgorithm) {
    if (!hasAtMostUTF8Bytes(text, singleChecksumByteLimit)) {
        return std::nullopt;
    }
    const QStringView trimmed = text.trimmed();
    const QString digest = normalizedHex(trimmed);
    // From the text itself: detect normalises it as digest was, once.
    const std::vector<HashAlgorithm> candidates = HashAlgorithm::detect(trimmed);
    if (!candidates.empty()) {
        if (preferredAlgorithm && contains(candidates, *preferredAlgorithm)) {
            return SingleChecksum{*preferredAlgorithm, digest.toStdString()};
        }
        if (candidates.size() == 1) {
            return SingleChecksum{candidates.front(), digest.toStdString()};
        }
        return std::nullopt;
    }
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

bool isAmbiguousSingleChecksum(QStringView text) {
    if (!hasAtMostUTF8Bytes(text, singleChecksumByteLimit)) {
        return false;
    }
    const QStringView trimmed = text.trimmed();
    return HashAlgorithm::detect(trimmed).size() >= 2 || isAmbiguousGNUStyleLine(trimmed);
}

}  // namespace orlinde::ChecksumListService
