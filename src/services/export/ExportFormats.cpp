#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <vector>

#include <QString>

#include "Cancellation.h"
#include "HexEncoder.h"
#include "export/BufferedFileWriter.h"
#include "export/ManifestService.h"
#include "io/StandardizedPath.h"

namespace orlinde::ManifestService {

std::string csvQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char character : text) {
        quoted += character;
        if (character == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

// JSON string escaping: quotation mark, reverse solidus and control characters; the solidus
// and every other character are written as they are.
std::string jsonQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        switch (character) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\b':
                quoted += "\\b";
                break;
            case '\f':
                quoted += "\\f";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    quoted += "\\u00";
                    quoted += HexEncoder::digits[byte >> 4];
                    quoted += HexEncoder::digits[byte & 15];
                } else {
                    quoted += character;
                }
        }
    }
    return quoted + '"';
}

namespace {

using HashService::FileHashResult;

// ISO 8601 in UTC, whole seconds.
std::string iso8601(double secondsSince1970) {
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// One record as the JSON encoder lays it out: two spaces per level, " : " between key and
// value, keys in sorted order; here already indented by one level for its place in the array.
std::string encodedRecord(const ManifestRecord& record) {
    std::vector<std::pair<std::string_view, const std::string*>> hashes;
    for (const auto& [algorithm, digest] : record.hashes) {
        hashes.emplace_back(algorithm.rawValue(), &digest);
    }
    std::sort(hashes.begin(), hashes.end());

    std::string text = "  {\n    \"file\" : " + jsonQuoted(record.file) + ",\n";
    if (hashes.empty()) {
        text += "    \"hashes\" : {\n\n    }";
    } else {
        text += "    \"hashes\" : {\n";
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            text += "      " + jsonQuoted(hashes[i].first) + " : " + jsonQuoted(*hashes[i].second);
            text += i + 1 < hashes.size() ? ",\n" : "\n";
        }
        text += "    }";
    }
    if (record.modifiedAt) {
        text += ",\n    \"modifiedAt\" : " + jsonQuoted(iso8601(*record.modifiedAt));
    }
    text += ",\n    \"sizeBytes\" : " + std::to_string(record.sizeBytes) + "\n  }";
    return text;
}

// Plain text: "NAME  digest  path" per digest, lines separated by LF.
void appendPlainText(const FileHashResult& result, bool& firstLine, BufferedFileWriter& writer) {
    const std::string path = exportPathText(result.url);
    // Piece by piece into the writer's buffer: no line is built on its own.
    for (const auto& [algorithm, digest] : result.hashes) {
        if (!firstLine) {
            writer.append("\n");
        }
        writer.append(algorithm.rawValue());
        writer.append("  ");
        writer.append(digest);
        writer.append("  ");
        writer.append(path);
        firstLine = false;
    }
}

// CSV: after the header, an LF and one row per digest.
void appendCSV(const FileHashResult& result, BufferedFileWriter& writer) {
    const std::string path = csvQuoted(exportPathText(result.url));
    const std::string size = std::to_string(result.fileSize);
    for (const auto& [algorithm, digest] : result.hashes) {
        writer.append("\n" + path + "," + csvQuoted(algorithm.rawValue()) + "," + digest + "," +
                      size);
    }
}

// A standardised folder and "/": what the path of every file beneath it begins with.
std::string folderPrefix(const std::filesystem::path& folder) {
    std::string prefix = standardized(folder).native();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    return prefix;
}

// The path of a result as a checkable list names it: relative to the folder whose prefix is
// given, or nothing when the file does not lie beneath it. Paths are compared byte for byte.
std::optional<std::string> pathBeneath(const std::filesystem::path& file,
                                       const std::string& prefix) {
    const std::string path = standardized(file).native();
    if (!path.starts_with('/') || path.size() <= prefix.size() || !path.starts_with(prefix)) {
        return std::nullopt;
    }
    return path.substr(prefix.size());
}

std::string uppercaseHex(std::string_view digest) {
    std::string upper(digest);
    for (char& character : upper) {
        if (character >= 'a' && character <= 'f') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
    return upper;
}

// One line of a checkable list: the escape mark when the path needed it, the text around
// the path, and LF.
void appendListLine(BufferedFileWriter& writer, const EscapedPath& path, std::string_view before,
                    std::string_view after) {
    if (path.escaped) {
        writer.append("\\");
    }
    writer.append(before);
    writer.append(path.text);
    writer.append(after);
    writer.append("\n");
}

void appendCheckable(const FileHashResult& result, Format format, const ListOptions& options,
                     const std::string& basePrefix, BufferedFileWriter& writer) {
    const std::optional<std::string> relative = pathBeneath(result.url, basePrefix);
    if (!relative) {  // requireFilesBeneath has let every file through already
        throw FilesOutsideBaseFolderError(options.baseFolder,
                                          standardized(result.url).parent_path());
    }
    const EscapedPath path = coreutilsEscaped(*relative);
    switch (format) {
        case Format::gnu:
            if (const auto digest = result.hashes.find(*options.algorithm);
                digest != result.hashes.end()) {
                appendListLine(writer, path, digest->second + "  ", {});
            }
            break;
        case Format::bsd:
            for (const auto& [algorithm, digest] : result.hashes) {
                appendListLine(writer, path, std::string(algorithm.tag()) + " (", ") = " + digest);
            }
            break;
        case Format::sfv:
            if (const auto crc = result.hashes.find(HashAlgorithm::crc32);
                crc != result.hashes.end()) {
                appendListLine(writer, path, {}, " " + uppercaseHex(crc->second));
            }
            break;
        default:
            break;
    }
}

}  // namespace

std::string_view rawValue(Format format) {
    switch (format) {
        case Format::plainText:
            return "Text";
        case Format::csv:
            return "CSV";
        case Format::json:
            return "JSON";
        case Format::gnu:
            return "GNU";
        case Format::bsd:
            return "BSD";
        case Format::sfv:
            return "SFV";
    }
    return {};
}

std::string_view fileExtension(Format format) {
    switch (format) {
        case Format::plainText:
            return "txt";
        case Format::csv:
            return "csv";
        case Format::json:
            return "json";
        case Format::sfv:
            return "sfv";
        case Format::gnu:
        case Format::bsd:
            return {};
    }
    return {};
}

bool isCheckable(Format format) {
    return format == Format::gnu || format == Format::bsd || format == Format::sfv;
}

bool fitsGNUList(HashAlgorithm algorithm) {
    return !algorithm.gnuListFileName().empty();
}

std::string suggestedFileName(Format format, std::optional<HashAlgorithm> algorithm) {
    switch (format) {
        case Format::gnu:
            if (algorithm && fitsGNUList(*algorithm)) {
                return std::string(algorithm->gnuListFileName());
            }
            return "CHECKSUMS";
        case Format::bsd:
            return "CHECKSUMS";
        default:
            return "checksums." + std::string(fileExtension(format));
    }
}

std::optional<Format> formatForFileName(const std::filesystem::path& fileName) {
    std::string extension = fileName.extension().native();
    if (extension.size() < 2) {
        return std::nullopt;
    }
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                    : character;
    });
    for (Format format : allFormats) {
        if (!fileExtension(format).empty() && extension.substr(1) == fileExtension(format)) {
            return format;
        }
    }
    return std::nullopt;
}

std::filesystem::path deepestCommonFolder(const std::vector<FileHashResult>& results) {
    if (results.empty()) {
        return {};
    }
    std::vector<std::string> common = pathComponents(standardized(results.front().url).native());
    if (!common.empty()) {
        common.pop_back();  // the file's own name
    }
    for (const FileHashResult& result : results) {
        const std::vector<std::string> parts = pathComponents(standardized(result.url).native());
        // Only folders count: never the last component, which names the file.
        const std::size_t folders = parts.empty() ? 0 : parts.size() - 1;
        std::size_t shared = 0;
        while (shared < common.size() && shared < folders && common[shared] == parts[shared]) {
            ++shared;
        }
        common.resize(shared);
    }
    std::filesystem::path folder("/");
    for (const std::string& part : common) {
        folder /= part;
    }
    return folder;
}

FilesOutsideBaseFolderError::FilesOutsideBaseFolderError(const std::filesystem::path& baseFolder,
                                                         const std::filesystem::path& workingFolder)
    : std::runtime_error("Not every file lies inside " + exportPathText(baseFolder) +
                         ". Save the list in " + exportPathText(workingFolder) +
                         " or a folder above it."),
      workingFolder_(workingFolder) {}

void requireFilesBeneath(const std::vector<FileHashResult>& results,
                         const std::filesystem::path& baseFolder) {
    const std::string prefix = folderPrefix(baseFolder);
    for (const FileHashResult& result : results) {
        if (!pathBeneath(result.url, prefix)) {
            throw FilesOutsideBaseFolderError(baseFolder, deepestCommonFolder(results));
        }
    }
}

bool needsCoreutilsEscaping(std::string_view pathBytes, EscapeWhen when) noexcept {
    // One pass over the path; find_first_of would search the set of triggers once per byte.
    const bool backslashToo = when == EscapeWhen::backslashOrLineBreak;
    return std::any_of(pathBytes.begin(), pathBytes.end(), [backslashToo](char character) {
        return character == '\n' || character == '\r' || (backslashToo && character == '\\');
    });
}

EscapedPath coreutilsEscaped(std::string_view pathBytes, EscapeWhen when) {
    if (!needsCoreutilsEscaping(pathBytes, when)) {
        return {false, std::string(pathBytes)};
    }
    EscapedPath path{true, {}};
    path.text.reserve(pathBytes.size() + 8);
    for (char character : pathBytes) {
        switch (character) {
            case '\\':
                path.text += "\\\\";
                break;
            case '\n':
                path.text += "\\n";
                break;
            case '\r':
                path.text += "\\r";
                break;
            default:
                path.text += character;
        }
    }
    return path;
}

std::string exportPathText(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    // ASCII is valid UTF-8 as it is; only other bytes need the round trip through Qt.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
        return bytes;
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .toUtf8()
        .toStdString();
}

ManifestRecord ManifestRecord::from(const FileHashResult& result) {
    return {exportPathText(result.url), result.fileSize, result.modifiedAt, result.hashes};
}

void requireWritableList(const std::vector<FileHashResult>& results, Format format,
                         const ListOptions& options) {
    if (!isCheckable(format)) {
        return;
    }
    if (options.baseFolder.empty() || !options.baseFolder.native().starts_with('/')) {
        throw std::invalid_argument("a checkable list needs an absolute base folder");
    }
    if (format == Format::gnu && !(options.algorithm && fitsGNUList(*options.algorithm))) {
        throw std::invalid_argument("a GNU list needs one algorithm other than CRC-32");
    }
    requireFilesBeneath(results, options.baseFolder);
}

void writeContents(const std::vector<FileHashResult>& results, Format format,
                   BufferedFileWriter& writer, const std::stop_token& stopToken,
                   const ExportProgress& progress) {
    writeContents(results, format, ListOptions{}, writer, stopToken, progress);
}

void writeContents(const std::vector<FileHashResult>& results, Format format,
                   const ListOptions& options, BufferedFileWriter& writer,
                   const std::stop_token& stopToken, const ExportProgress& progress) {
    requireWritableList(results, format, options);
    const std::string basePrefix = isCheckable(format) ? folderPrefix(options.baseFolder) : "";
    if (format == Format::csv) {
        writer.append("file,algorithm,hash,size_bytes");
    } else if (format == Format::json) {
        writer.append("[\n");
    }
    bool firstLine = true;
    for (std::size_t i = 0; i < results.size(); ++i) {
        throwIfCancelled(stopToken);
        switch (format) {
            case Format::plainText:
                appendPlainText(results[i], firstLine, writer);
                break;
            case Format::csv:
                appendCSV(results[i], writer);
                break;
            case Format::json:
                writer.append(encodedRecord(ManifestRecord::from(results[i])));
                if (i + 1 < results.size()) {
                    writer.append(",\n");
                }
                break;
            case Format::gnu:
            case Format::bsd:
            case Format::sfv:
                appendCheckable(results[i], format, options, basePrefix, writer);
                break;
        }
        if (progress) {
            progress(i + 1);
        }
    }
    if (format == Format::json) {
        writer.append("\n]");
    }
}

}  // namespace orlinde::ManifestService
