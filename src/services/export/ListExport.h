#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "HashAlgorithm.h"
#include "errors/ServiceError.h"
#include "export/ListFormats.h"
#include "hashing/HashService.h"

namespace orlinde {
class BufferedFileWriter;
}

// Exports the results of a batch run as a checksum list. Text, CSV and JSON are UTF-8 with LF
// line ends and no byte-order mark. The lists that checkers read back (GNU, BSD tags, SFV) hold
// paths relative to a base folder, their bytes as they are. Every format ends every line with
// LF, the last one too, so that line-reading tools (`while read`, `wc -l`) see every line; the
// desktop export and the command line write the same bytes.
namespace orlinde::ListExport {

// Format, allFormats and each format's row: ListFormats.h.

// The label of the format picker: "Text", "CSV", "JSON", "GNU", "BSD", "SFV".
std::string_view rawValue(Format format);
// The file extension proposed for the format: "txt", "csv", "json", none for the GNU and BSD
// lists (their names say what they hold), "sfv".
std::string_view fileExtension(Format format);

// GNU, BSD and SFV: the lists that sha256sum -c, b3sum --check, cksum -c and rhash -c read.
bool isCheckable(Format format);

// The algorithms a GNU list can hold: every one but CRC-32, which no GNU checker reads.
bool fitsGNUList(HashAlgorithm algorithm);

// The name proposed for a list: "checksums.txt", "checksums.csv", "checksums.json", the GNU
// list's "MD5SUMS", "SHA1SUMS", ..., "SHA512SUMS", "B3SUMS" (algorithm names which), "CHECKSUMS"
// for BSD tags, "checksums.sfv".
std::string suggestedFileName(Format format, std::optional<HashAlgorithm> algorithm = {});

// The format a typed file name asks for by its extension (.txt, .csv, .json, .sfv, in any
// letter case), or nothing when its extension names none of them.
std::optional<Format> formatForFileName(const std::filesystem::path& fileName);

// What a list is written with beyond its format.
struct ListOptions {
    // GNU, BSD and SFV: paths are written relative to this absolute folder; the results' paths
    // must be absolute (both are standardised lexically before they are compared).
    std::filesystem::path baseFolder;
    // GNU: the one algorithm written (fitsGNUList); results without its digest are left out,
    // as SFV leaves out results without a CRC-32.
    std::optional<HashAlgorithm> algorithm;
    // Lines end with NUL instead of LF, and paths are written without escapes, as coreutils'
    // -z writes them. Not for JSON, which is no list of lines.
    bool nulTerminated = false;
};

// The deepest folder that holds every result's file (absolute paths, standardised here);
// empty for no results.
std::filesystem::path deepestCommonFolder(const std::vector<HashService::FileHashResult>& results);

// A checkable list whose base folder does not hold every file. Its message names the folder
// that would: "Not every file lies inside FOLDER. Save the list in WORKING or a folder above it."
class FilesOutsideBaseFolderError : public ServiceError {
public:
    FilesOutsideBaseFolderError(const std::filesystem::path& baseFolder,
                                const std::filesystem::path& workingFolder);
    const std::filesystem::path& workingFolder() const { return workingFolder_; }

private:
    std::filesystem::path workingFolder_;
};

// Throws FilesOutsideBaseFolderError unless every result's file lies beneath the base folder.
void requireFilesBeneath(const std::vector<HashService::FileHashResult>& results,
                         const std::filesystem::path& baseFolder);

// The path of a file as a checkable list names it: relative to the base folder, or nothing
// when the file does not lie beneath it (both standardised lexically, compared byte for byte).
// Standard input, "-", is named "-".
std::optional<std::string> listedPath(const std::filesystem::path& file,
                                      const std::filesystem::path& baseFolder);

// A name an SFV list cannot hold: one that begins with ";" reads back as a comment, one that
// ends in a blank reads back as another name (the blanks before the CRC all separate). The
// message names the file and suggests GNU or BSD lines.
class SFVNameError : public ServiceError {
public:
    SFVNameError(const std::filesystem::path& file, std::string_view listedName);
    const std::filesystem::path& file() const { return file_; }
    // Why the name cannot be held, for callers that suggest the other lines their own way:
    // 'An SFV list cannot hold the name "FILE": a name that begins with ";" reads back as a
    // comment'.
    const std::string& problem() const { return problem_; }

private:
    std::filesystem::path file_;
    std::string problem_;
};

// Throws SFVNameError for a listed name (as listedPath gives it) that SFV cannot hold.
void requireSFVName(const std::filesystem::path& file, std::string_view listedName);

// Throws what writing the list would throw before producing anything: std::invalid_argument
// for a checkable list without an absolute base folder, a GNU list without an algorithm
// that fits it or a NUL-terminated JSON list, FilesOutsideBaseFolderError for a file outside
// the base folder, SFVNameError for a name SFV cannot hold.
void requireWritableList(const std::vector<HashService::FileHashResult>& results, Format format,
                         const ListOptions& options);

// A path as coreutils writes it: when it holds a character that needs it, the line is marked
// with a leading backslash and backslashes, line feeds and carriage returns become "\\",
// "\n" and "\r". Bytes are kept as they are. Lists that checkers read back escape a path
// holding any of the three; a checker's printed verdicts only one holding a line break.
enum class EscapeWhen { backslashOrLineBreak, lineBreak };
struct EscapedPath {
    bool escaped = false;  // the line must begin with a backslash
    std::string text;
};
EscapedPath coreutilsEscaped(std::string_view pathBytes,
                             EscapeWhen when = EscapeWhen::backslashOrLineBreak);
// Whether coreutilsEscaped escapes the path: a caller that appends paths to a text of its
// own takes the bytes as they are when it does not.
bool needsCoreutilsEscaping(std::string_view pathBytes,
                            EscapeWhen when = EscapeWhen::backslashOrLineBreak) noexcept;

// The JSON object written for one result.
struct ExportRecord {
    std::string file;  // the path as export text (exportPathText)
    std::int64_t sizeBytes = 0;
    std::optional<double> modifiedAt;
    DigestMap hashes;

    static ExportRecord from(const HashService::FileHashResult& result);
};

// A CSV field: always quoted, each quotation mark doubled.
std::string csvQuoted(std::string_view text);
// A JSON string: quotation mark, reverse solidus and control characters escaped.
std::string jsonQuoted(std::string_view text);

// A path as export text: UTF-8, each byte that begins no UTF-8 sequence shown as U+FFFD, and
// a byte order mark at its start dropped.
std::string exportPathText(const std::filesystem::path& path);

// Called after the content of each result has been produced, with the count so far.
using ExportProgress = std::function<void(std::size_t resultsWritten)>;

// Writes the list atomically: into a temporary file in a fresh private folder next to the
// destination, synchronised to storage, then renamed over the destination in one step; the
// destination's folder is synchronised afterwards. The destination keeps its old content on
// any failure, and no temporary file or folder is left behind. An existing file's permission
// bits are kept. The destination is opened as a shell redirection opens it
// (openOutputDestination): one of the program's own descriptors (/dev/stdout, /dev/fd/N), a
// FIFO or a character device is written through and stays what it is; a symbolic link's file
// is replaced in its own folder; a dangling link, a block device, a socket, a folder and a
// file of the kernel are refused. Throws CancellationError, SystemError (DestinationError for
// a refused destination) or FileWriteError.
void write(const std::vector<HashService::FileHashResult>& results, Format format,
           const std::filesystem::path& destination, std::stop_token stopToken = {},
           const ExportProgress& progress = {});
// The same for any format; a checkable list first checks requireFilesBeneath, so nothing is
// written when it fails (requireWritableList).
void write(const std::vector<HashService::FileHashResult>& results, Format format,
           const ListOptions& options, const std::filesystem::path& destination,
           std::stop_token stopToken = {}, const ExportProgress& progress = {});

// The atomic writing of write for any content, which produce appends to the writer (the
// final flush is done here), with the same handling of the destination. Throws what produce
// throws, CancellationError, SystemError or FileWriteError, and leaves a replaced destination
// as it was; what went into a stream stays there.
void writeAtomically(const std::filesystem::path& destination,
                     const std::function<void(BufferedFileWriter& writer)>& produce,
                     std::stop_token stopToken = {});

// Writes a list one result at a time, for callers that write each result as it comes: the
// format's opening when made, each result with add, the end with finish. The bytes are those
// of writeContents, which writes through it; nothing of the results is held.
class ListWriter {
public:
    // Throws std::invalid_argument as requireWritableList does for the options.
    ListWriter(Format format, ListOptions options, BufferedFileWriter& writer);

    // Throws FilesOutsideBaseFolderError or SFVNameError before writing anything of it.
    void add(const HashService::FileHashResult& result);
    // The format's closing; nothing may be added after it.
    void finish();

private:
    const ListFormat& format_;
    ListOptions options_;
    std::string basePrefix_;
    BufferedFileWriter& writer_;
    std::size_t added_ = 0;
};

// Produces the content of the format piece by piece into the writer (without the final
// flush). Tests for cancellation before each result.
void writeContents(const std::vector<HashService::FileHashResult>& results, Format format,
                   BufferedFileWriter& writer, const std::stop_token& stopToken,
                   const ExportProgress& progress = {});
void writeContents(const std::vector<HashService::FileHashResult>& results, Format format,
                   const ListOptions& options, BufferedFileWriter& writer,
                   const std::stop_token& stopToken, const ExportProgress& progress = {});

}  // namespace orlinde::ListExport
