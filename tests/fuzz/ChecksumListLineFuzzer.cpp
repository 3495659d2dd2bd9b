// The line processor, the single-checksum reader of the Verify mode and the three line
// parsers on arbitrary text.
//
// Input: one header byte, then the text. Header bits 0-3 pick the preferred algorithm
// (1 ... 8: that case of HashAlgorithm, anything else none). The text is the bytes of the
// lines, ill-formed UTF-8 and all; with bit 4 set it is read as UTF-16 code units instead
// (fuzz::bytesOfUnits), which reach other byte sequences more easily.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "DigestText.h"
#include "FuzzSupport.h"
#include "HashAlgorithm.h"
#include "UnicodeWhiteSpace.h"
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

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

bool sameEntry(const ChecksumListEntry& a, const ChecksumListEntry& b) {
    return a.lineNumber == b.lineNumber && a.relativePath == b.relativePath &&
           a.algorithm == b.algorithm && a.expectedHash == b.expectedHash;
}

// Lines as a loader hands them over: split at LF, CR and CR LF, terminators removed.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

void checkLineProcessor(std::string_view text, std::optional<HashAlgorithm> preferred) {
    std::vector<ChecksumListEntry> entries;
    std::vector<std::string> warnings;
    std::int64_t ignored = 0;
    std::int64_t unsupported = 0;
    std::int64_t lineNumber = 0;
    for (const std::string_view line : linesOf(text)) {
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
            FUZZ_CHECK(!entry.relativePath.empty() || parseBSDLine(line, lineNumber));
            FUZZ_CHECK(isLowerHexDigest(entry.expectedHash, entry.algorithm));

            // Pure: the same line gives the same entry again.
            std::vector<ChecksumListEntry> again;
            std::vector<std::string> noWarnings;
            std::int64_t unused = 0;
            processLine(line, lineNumber, preferred, again, noWarnings, unused, unused);
            FUZZ_CHECK(again.size() == 1 && sameEntry(again.front(), entry));
        }
        if (unsupported > unsupportedBefore) {
            FUZZ_CHECK(warnings.size() == std::min(warningsBefore + 1, maximumWarningCount));
            if (warnings.size() > warningsBefore) {
                const std::string& warning = warnings.back();
                const bool marked = lineNumber == 1 && line.starts_with(byteOrderMark);
                const std::optional<std::string> algorithm =
                    unsupportedTagAlgorithm(marked ? line.substr(byteOrderMark.size()) : line);
                FUZZ_CHECK(algorithm
                               ? warning == unsupportedAlgorithmWarning(lineNumber, *algorithm)
                               : warning == unsupportedFormatWarning(lineNumber) ||
                                     (!preferred && warning == ambiguousDigestWarning(lineNumber)));
            }
        } else {
            FUZZ_CHECK(warnings.size() == warningsBefore);
        }
        if (ignored > ignoredBefore) {
            std::string_view body = line;
            if (lineNumber == 1 && body.starts_with(byteOrderMark)) {
                body.remove_prefix(byteOrderMark.size());
            }
            const std::string_view trimmed = trimmedWhiteSpace(body);
            FUZZ_CHECK(trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with(';'));
        }
    }
}

// coreutils' escaping of a file name, the inverse of unescapeCoreutilsFilename.
std::string escapedCoreutilsFilename(std::string_view name) {
    std::string escaped;
    for (const char c : name) {
        if (c == '\\') {
            escaped.append("\\\\");
        } else if (c == '\n') {
            escaped.append("\\n");
        } else if (c == '\r') {
            escaped.append("\\r");
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

// A digest of the algorithm's length in mixed case; parsers must hand it back in lower case.
std::string mixedCaseDigest(HashAlgorithm algorithm) {
    constexpr std::string_view digits = "0123456789abcdefABCDEF";
    std::string digest;
    for (int i = 0; i < algorithm.hexLength(); ++i) {
        digest.push_back(digits[static_cast<std::size_t>(i * 7) % digits.size()]);
    }
    return digest;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Each syntax written around a fuzzed name (one line of the input) reads back that very name.
void checkRoundTrips(std::string_view name) {
    if (name.empty()) {
        return;
    }
    for (const HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        const std::string digest = mixedCaseDigest(algorithm);
        const std::string lower = lowerCase(digest);
        const auto reads = [&](const std::optional<ChecksumListEntry>& entry,
                               std::string_view expectedPath) {
            return entry && entry->relativePath == expectedPath && entry->algorithm == algorithm &&
                   entry->expectedHash == lower;
        };

        const std::string_view algorithmName = algorithm.rawValue();
        FUZZ_CHECK(
            reads(parseBSDLine(joined({algorithmName, " (", name, ") = ", digest}), 7), name));

        for (const std::string_view separator : {"  ", " *", "\t*", "\t"}) {
            if (separator == "\t" && name.starts_with('*')) {
                continue;  // "\t*" comes first and takes the star
            }
            FUZZ_CHECK(
                reads(parseGNUStyleLine(joined({digest, separator, name}), 7, algorithm), name));
        }
        const std::string escapedLine =
            joined({"\\", digest, "  ", escapedCoreutilsFilename(name)});
        FUZZ_CHECK(reads(parseGNUStyleLine(escapedLine, 7, algorithm), name));

        if (algorithm == HashAlgorithm::crc32 && whiteSpaceLengthBefore(name, name.size()) == 0) {
            // A leading backslash marks an escaped name, as in a GNU line.
            if (!name.starts_with('\\')) {
                FUZZ_CHECK(reads(parseSFVLine(joined({name, " ", digest}), 7), name));
            }
            const std::string escapedSFV =
                joined({"\\", escapedCoreutilsFilename(name), " ", digest});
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

void checkSingleChecksum(std::string_view text, std::optional<HashAlgorithm> preferred) {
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
    const auto expected = parseExpectedChecksum(text, std::nullopt);
    if (ambiguous) {
        FUZZ_CHECK(isProblem(expected, ExpectedChecksumProblem::ambiguous));
    } else {
        FUZZ_CHECK(plain ? isChecksum(expected, *plain)
                         : isProblem(expected, ExpectedChecksumProblem::invalid));
    }
    if (preferred) {
        const auto overridden = parseExpectedChecksum(text, preferred);
        FUZZ_CHECK(withPreference ? isChecksum(overridden, *withPreference)
                                  : isProblem(overridden, ExpectedChecksumProblem::invalid));
    }

    // Past 65,536 UTF-8 bytes nothing is read, whatever the text holds.
    if (!text.empty()) {
        std::string oversized;
        for (std::size_t i = 0; i <= singleChecksumByteLimit / text.size(); ++i) {
            oversized.append(text);
        }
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

    std::string text;
    if ((header & 0x10u) != 0) {
        text = fuzz::bytesOfUnits(data + 1, size - 1);
    } else {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }

    // The whole text, line breaks included: coreutils escapes exactly those.
    FUZZ_CHECK(unescapeCoreutilsFilename(escapedCoreutilsFilename(text)) == text);
    checkLineProcessor(text, preferred);
    checkSingleChecksum(text, preferred);
    const std::vector<std::string_view> lines = linesOf(text);
    if (!lines.empty()) {
        checkRoundTrips(lines.front());
        // The name of a list only ever yields a hint; it must not trip over odd names.
        (void)algorithmHint(std::filesystem::path(std::string(lines.front())));
    }
    return 0;
}
