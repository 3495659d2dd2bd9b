#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "HashAlgorithm.h"
#include "hashing/HashService.h"

namespace orlinde {
class BufferedFileWriter;
}

// Exports the results of a batch run as a checksum list: plain text, CSV or JSON. Files are
// UTF-8 with LF line ends, no byte-order mark and no line end after the last line.
namespace orlinde::ManifestService {

enum class Format { plainText, csv, json };

// The formats in the order the format picker lists them.
inline constexpr std::array<Format, 3> allFormats = {Format::plainText, Format::csv, Format::json};

// The label of the format picker: "Text", "CSV", "JSON".
std::string_view rawValue(Format format);
// The file extension proposed for the format: "txt", "csv", "json".
std::string_view fileExtension(Format format);

// The JSON object written for one result.
struct ManifestRecord {
    std::string file;  // the path as UTF-8; bytes that are not UTF-8 become U+FFFD
    std::int64_t sizeBytes = 0;
    std::optional<double> modifiedAt;
    DigestMap hashes;

    static ManifestRecord from(const HashService::FileHashResult& result);
};

// A path as export text: UTF-8, with each invalid byte sequence replaced by U+FFFD.
std::string exportPathText(const std::filesystem::path& path);

// Writes the list atomically: into a temporary file in a fresh private folder next to the
// destination, synchronised to storage, then renamed over the destination in one step; the
// destination's folder is synchronised afterwards. The destination keeps its old content on
// any failure, and no temporary file or folder is left behind. Throws CancellationError,
// SystemError or FileWriteError.
// Called after the content of each result has been produced, with the count so far.
using ExportProgress = std::function<void(std::size_t resultsWritten)>;

void write(const std::vector<HashService::FileHashResult>& results, Format format,
           const std::filesystem::path& destination, std::stop_token stopToken = {},
           const ExportProgress& progress = {});

// Produces the content of the format piece by piece into the writer (without the final
// flush). Tests for cancellation before each result.
void writeContents(const std::vector<HashService::FileHashResult>& results, Format format,
                   BufferedFileWriter& writer, const std::stop_token& stopToken,
                   const ExportProgress& progress = {});

}  // namespace orlinde::ManifestService
