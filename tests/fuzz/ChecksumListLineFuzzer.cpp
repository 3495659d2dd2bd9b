// The line processor, the single-checksum reader of the Verify mode and the three line
// parsers on arbitrary text.
//
// Input: one header byte, then the text. Header bits 0-3 pick the preferred algorithm
// (1 ... 8: that case of HashAlgorithm, anything else none); bit 4 takes the text as raw
// UTF-16 code units (little-endian), so that lone surrogates reach the parsers too, instead of
// decoding it as UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QString>
#include <QStringView>

#include "DigestText.h"
#include "FuzzSupport.h"
#include "HashAlgorithm.h"
#include "checksumlist/ChecksumListParsing.h"
#include "checksumlist/ExpectedChecksum.h"

namespace {

using namespace orlinde;
using namespace orlinde::ChecksumListService;

bool isLowerHexDigest(const std::string& digest, HashAlgorithm algorithm) {
    if (digest.size() != static_cast<std::size_t>(algorithm.hexLength())) {
        return false;
    }
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

QString joined(std::initializer_list<QStringView> parts) {
    QString text;
    for (const QStringView part : parts) {
        text.append(part);
    }
    return text;
}

bool sameEntry(const ChecksumListEntry& a, const ChecksumListEntry& b) {
    return a.lineNumber == b.lineNumber && a.relativePath == b.relativePath &&
           a.algorithm == b.algorithm && a.expectedHash == b.expectedHash;
}

// Lines as a loader hands them over: split at LF, CR and CR LF, terminators removed.
std::vector<QStringView> linesOf(QStringView text) {
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r') {
            continue;
        }
        lines.push_back(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.sliced(start));
    }
    return lines;
}

void checkLineProcessor(QStringView text, std::optional<HashAlgorithm> preferred) {
    std::vector<ChecksumListEntry> entries;
    std::vector<QString> warnings;
    std::int64_t ignored = 0;
    std::int64_t unsupported = 0;
    std::int64_t lineNumber = 0;
    for (const QStringView line : linesOf(text)) {
        ++lineNumber;
        const std::size_t entriesBefore = entries.size();
        const std::size_t warningsBefore = warnings.size();
        const std::int64_t ignoredBefore = ignored;
        const std::int64_t unsupportedBefore = unsupported;
        processLine(line, lineNumber, preferred, entries, warnings, ignored, unsupported);

        // Every line lands in exactly one of the three outcomes.
        const auto added = static_cast<std::int64_t>(entries.size() - entriesBefore);
        FUZZ_CHECK(added + (ignored - ignoredBefore) + (unsupported - unsupportedBefore) == 1);
        if (added == 1) {
            const ChecksumListEntry& entry = entries.back();
            FUZZ_CHECK(entry.lineNumber == lineNumber);
            // Only a tag line names the empty path, "SHA256 () = …", as coreutils reads it;
            // resolving the path refuses it later ("The manifest contains an empty file path.").
            FUZZ_CHECK(!entry.relativePath.isEmpty() || parseBSDLine(line, lineNumber));
            FUZZ_CHECK(isLowerHexDigest(entry.expectedHash, entry.algorithm));

            // Pure: the same line gives the same entry again.
            std::vector<ChecksumListEntry> again;
            std::vector<QString> noWarnings;
            std::int64_t unused = 0;
            processLine(line, lineNumber, preferred, again, noWarnings, unused, unused);
            FUZZ_CHECK(again.size() == 1 && sameEntry(again.front(), entry));
        }
        if (unsupported > unsupportedBefore) {
            FUZZ_CHECK(warnings.size() == std::min(warningsBefore + 1, maximumWarningCount));
            if (warnings.size() > warningsBefore) {
                const QString& warning = warnings.back();
                const bool marked = lineNumber == 1 && line.startsWith(QChar(0xFEFF));
                const std::optional<QString> algorithm =
                    unsupportedTagAlgorithm(marked ? line.sliced(1) : line);
                FUZZ_CHECK(algorithm
                               ? warning == unsupportedAlgorithmWarning(lineNumber, *algorithm)
                               : warning == unsupportedFormatWarning(lineNumber) ||
                                     (!preferred && warning == ambiguousDigestWarning(lineNumber)));
            }
        } else {
            FUZZ_CHECK(warnings.size() == warningsBefore);
        }
        if (ignored > ignoredBefore) {
            QStringView body = line;
            if (lineNumber == 1 && body.startsWith(QChar(0xFEFF))) {
                body = body.sliced(1);
            }
            const QStringView trimmed = body.trimmed();
            FUZZ_CHECK(trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'));
        }
    }
}

// coreutils' escaping of a file name, the inverse of unescapeCoreutilsFilename.
QString escapedCoreutilsFilename(QStringView name) {
    QString escaped;
    for (const QChar c : name) {
        if (c == u'\\') {
            escaped.append(u"\\\\");
        } else if (c == u'\n') {
            escaped.append(u"\\n");
        } else if (c == u'\r') {
            escaped.append(u"\\r");
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

// A digest of the algorithm's length in mixed case; parsers must hand it back in lower case.
QString mixedCaseDigest(HashAlgorithm algorithm) {
    const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    QString digest;
    for (int i = 0; i < algorithm.hexLength(); ++i) {
        digest.append(digits[(i * 7) % digits.size()]);
    }
    return digest;
}

// Each syntax written around a fuzzed name (one line of the input) reads back that very name.
void checkRoundTrips(QStringView name) {
    if (name.isEmpty()) {
        return;
    }
    for (const HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        const QString digest = mixedCaseDigest(algorithm);
        const std::string lower = digest.toLower().toStdString();
        const auto reads = [&](const std::optional<ChecksumListEntry>& entry,
                               QStringView expectedPath) {
            return entry && entry->relativePath == expectedPath && entry->algorithm == algorithm &&
                   entry->expectedHash == lower;
        };

        const QString algorithmName = QString::fromUtf8(
            algorithm.rawValue().data(), static_cast<qsizetype>(algorithm.rawValue().size()));
        FUZZ_CHECK(
            reads(parseBSDLine(joined({algorithmName, u" (", name, u") = ", digest}), 7), name));

        for (const QStringView separator : {u"  ", u" *", u"\t*", u"\t"}) {
            if (separator == u"\t" && name.startsWith(u'*')) {
                continue;  // "\t*" comes first and takes the star
            }
            FUZZ_CHECK(
                reads(parseGNUStyleLine(joined({digest, separator, name}), 7, algorithm), name));
        }
        const QString escapedLine = joined({u"\\", digest, u"  ", escapedCoreutilsFilename(name)});
        FUZZ_CHECK(reads(parseGNUStyleLine(escapedLine, 7, algorithm), name));

        if (algorithm == HashAlgorithm::crc32 && !name.back().isSpace()) {
            // A leading backslash marks an escaped name, as in a GNU line.
            if (!name.startsWith(u'\\')) {
                FUZZ_CHECK(reads(parseSFVLine(joined({name, u" ", digest}), 7), name));
            }
            const QString escapedSFV =
                joined({u"\\", escapedCoreutilsFilename(name), u" ", digest});
            FUZZ_CHECK(reads(parseSFVLine(escapedSFV, 7), name));
        }
    }
}

using Expected = std::variant<ExpectedChecksum, ExpectedChecksumProblem>;

bool isProblem(const Expected& expected, ExpectedChecksumProblem problem) {
    const auto* found = std::get_if<ExpectedChecksumProblem>(&expected);
    return found != nullptr && *found == problem;
}

bool isChecksum(const Expected& expected, const SingleChecksum& checksum) {
    const auto* found = std::get_if<ExpectedChecksum>(&expected);
    return found != nullptr && found->algorithm == checksum.algorithm &&
           found->hash == checksum.hash;
}

void checkSingleChecksum(QStringView text, std::optional<HashAlgorithm> preferred) {
    const std::optional<SingleChecksum> plain = extractSingleChecksum(text);
    const std::optional<SingleChecksum> withPreference = extractSingleChecksum(text, preferred);
    FUZZ_CHECK(extractSingleChecksum(text) == plain);
    for (const auto& found : {plain, withPreference}) {
        if (found) {
            FUZZ_CHECK(isLowerHexDigest(found->hash, found->algorithm));
        }
    }
    // A preference only settles the 64-digit length; any other result stands without it.
    if (withPreference && withPreference->algorithm.hexLength() != 64) {
        FUZZ_CHECK(withPreference == plain);
    }

    const bool ambiguous = isAmbiguousSingleChecksum(text);
    const auto expected = parseExpectedChecksum(text.toString(), std::nullopt);
    if (ambiguous) {
        FUZZ_CHECK(isProblem(expected, ExpectedChecksumProblem::ambiguous));
    } else {
        FUZZ_CHECK(plain ? isChecksum(expected, *plain)
                         : isProblem(expected, ExpectedChecksumProblem::invalid));
    }
    if (preferred) {
        const auto overridden = parseExpectedChecksum(text.toString(), preferred);
        FUZZ_CHECK(withPreference ? isChecksum(overridden, *withPreference)
                                  : isProblem(overridden, ExpectedChecksumProblem::invalid));
    }

    // Past 65,536 UTF-8 bytes nothing is read, whatever the text holds.
    // Every UTF-16 unit takes at least one UTF-8 byte.
    if (!text.isEmpty()) {
        const QString oversized =
            text.toString().repeated(singleChecksumByteLimit / text.size() + 1);
        FUZZ_CHECK(!extractSingleChecksum(oversized, preferred));
        FUZZ_CHECK(!isAmbiguousSingleChecksum(oversized));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned header = data[0];
    const unsigned algorithmIndex = header & 0x0Fu;
    const std::optional<HashAlgorithm> preferred =
        algorithmIndex >= 1 && algorithmIndex <= HashAlgorithm::allCases().size()
            ? std::optional(HashAlgorithm::allCases()[algorithmIndex - 1])
            : std::nullopt;

    QString text;
    if ((header & 0x10u) != 0) {
        for (std::size_t i = 1; i + 1 < size; i += 2) {
            text.append(QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8)));
        }
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                 static_cast<qsizetype>(size - 1));
    }

    // The whole text, line breaks included: coreutils escapes exactly those.
    FUZZ_CHECK(unescapeCoreutilsFilename(escapedCoreutilsFilename(text)) == text);
    checkLineProcessor(text, preferred);
    checkSingleChecksum(text, preferred);
    const std::vector<QStringView> lines = linesOf(text);
    if (!lines.empty()) {
        checkRoundTrips(lines.front());
        // The name of a list only ever yields a hint; it must not trip over odd names.
        const QByteArray name = lines.front().toUtf8();
        (void)algorithmHint(std::filesystem::path(name.toStdString()));
    }
    return 0;
}
