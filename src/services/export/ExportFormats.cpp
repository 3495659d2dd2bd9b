#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include <QString>

#include "Cancellation.h"
#include "export/BufferedFileWriter.h"
#include "export/ManifestService.h"

namespace orlinde::ManifestService {
namespace {

using HashService::FileHashResult;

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
    static constexpr char hex[] = "0123456789abcdef";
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
                    quoted += hex[byte >> 4];
                    quoted += hex[byte & 15];
                } else {
                    quoted += character;
                }
        }
    }
    return quoted + '"';
}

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

}  // namespace

std::string_view rawValue(Format format) {
    switch (format) {
        case Format::plainText:
            return "Text";
        case Format::csv:
            return "CSV";
        case Format::json:
            return "JSON";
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
    }
    return {};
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

void writeContents(const std::vector<FileHashResult>& results, Format format,
                   BufferedFileWriter& writer, const std::stop_token& stopToken,
                   const ExportProgress& progress) {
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
