/*
 * Turns hash results into the text of a list: plain text, CSV, JSON, or GNU, BSD and SFV lines.
 * writeContents first checks the options and the results, then drives a ListWriter: its
 * constructor writes the opening, add one result at a time, finish the closing. ListWriter goes
 * through the function table of its format, and those functions append to one shared
 * BufferedFileWriter. GNU, BSD and SFV lines hold names relative to the base folder, found by
 * comparing standardised path text with a prefix made once; the other formats show the result's
 * own path. The last flush is left to the writer's owner.
 */
#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "Cancellation.h"
#include "HexEncoder.h"
#include "UTF8Encoding.h"
#include "UnicodeWhiteSpace.h"
#include "errors/ErrorCatalog.h"
#include "export/BufferedFileWriter.h"
#include "export/ListExport.h"
#include "export/ListFormats.h"
#include "io/StandardizedPath.h"

namespace orlinde::ListExport {

// Quotes even when the text would not need it, so commas and line breaks in a path stay inside one
// field. A quotation mark is doubled: a"b becomes "a""b".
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
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the test for control characters below; as unsigned values they are 0x80 or more and
        // are copied unchanged.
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
    // Rounds down, not towards zero, so that times before 1970 stay in the right second: -0.5
    // becomes -1, which is 23:59:59 on the last day of 1969, where a plain cast would give 0.
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// One record as the JSON encoder lays it out: two spaces per level, " : " between key and
// value, keys in sorted order; here already indented by one level for its place in the array.
std::string encodedRecord(const ExportRecord& record) {
    // Holds views and pointers into the record instead of copies of its digests, so the record
    // must stay unchanged until the text is built.
    std::vector<std::pair<std::string_view, const std::string*>> hashes;
    for (const auto& [algorithm, digest] : record.hashes) {
        hashes.emplace_back(algorithm.rawValue(), &digest);
    }
    // Pairs compare by name first, which gives the sorted key order; the pointer would count only
    // between equal names.
    std::sort(hashes.begin(), hashes.end());

    std::string text = "  {\n    \"file\" : " + jsonQuoted(record.file) + ",\n";
    if (hashes.empty()) {
        // An empty object keeps a blank line between its braces.
        text += "    \"hashes\" : {\n\n    }";
    } else {
        text += "    \"hashes\" : {\n";
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            text += "      " + jsonQuoted(hashes[i].first) + " : " + jsonQuoted(*hashes[i].second);
            text += i + 1 < hashes.size() ? ",\n" : "\n";
        }
        text += "    }";
    }
    // Without a modification time the key is left out, not written as null. Its place between
    // "hashes" and "sizeBytes" keeps the keys sorted.
    if (record.modifiedAt) {
        text += ",\n    \"modifiedAt\" : " + jsonQuoted(iso8601(*record.modifiedAt));
    }
    // The record ends without a comma or line end, because addJSONRecord and closeJSON write what
    // stands between and after records.
    text += ",\n    \"sizeBytes\" : " + std::to_string(record.sizeBytes) + "\n  }";
    return text;
}

// The end of every line: LF, or NUL for a list of NUL-terminated lines.
std::string_view lineEnd(const ListOptions& options) {
    // The length 1 is given explicitly: a view made from the literal alone would stop at the NUL
    // and be empty, and the lines would run together.
    return options.nulTerminated ? std::string_view("\0", 1) : std::string_view("\n");
}

// Plain text: "NAME  digest  path" per digest.
void appendPlainText(const FileHashResult& result, std::string_view end,
                     BufferedFileWriter& writer) {
    const std::string path = exportPathText(result.path);
    // Piece by piece into the writer's buffer: no line is built on its own.
    for (const auto& [algorithm, digest] : result.hashes) {
        writer.append(algorithm.rawValue());
        writer.append("  ");
        writer.append(digest);
        writer.append("  ");
        writer.append(path);
        writer.append(end);
    }
}

// CSV: after the header, one row per digest.
void appendCSV(const FileHashResult& result, std::string_view end, BufferedFileWriter& writer) {
    // Path and size are the same in all rows of a file, so they are made once before the loop.
    const std::string path = csvQuoted(exportPathText(result.path));
    const std::string size = std::to_string(result.fileSize);
    for (const auto& [algorithm, digest] : result.hashes) {
        writer.append(path + "," + csvQuoted(algorithm.rawValue()) + "," + digest + "," + size);
        writer.append(end);
    }
}

// A standardised folder and "/": what the path of every file beneath it begins with.
std::string folderPrefix(const std::filesystem::path& folder) {
    // The closing slash makes the later text comparison respect folder borders: "/data" becomes
    // "/data/", which "/database/x" does not begin with. The root already ends in a slash and
    // stays "/".
    std::string prefix = standardized(folder).native();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    return prefix;
}

// Compares the path exactly as given, so "./-" still means a file of that name.
bool isStandardInput(const std::filesystem::path& file) {
    return file.native() == "-";
}

// listedPath with the base folder's prefix made once.
std::optional<std::string> pathBeneath(const std::filesystem::path& file,
                                       const std::string& prefix) {
    // Tested before the path is standardised, so standard input is accepted under any base folder
    // and listed as "-".
    if (isStandardInput(file)) {
        return "-";
    }
    const std::string path = standardized(file).native();
    // The path must be longer than the prefix, so the name returned is never empty. With the
    // prefix "/data/", "/data/a/b" gives "a/b", while "/data/" itself and "/database/x" give
    // nothing.
    if (!path.starts_with('/') || path.size() <= prefix.size() || !path.starts_with(prefix)) {
        return std::nullopt;
    }
    return path.substr(prefix.size());
}

// Changes just the letters a to f, independent of the locale; other characters pass through.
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
// the path, and the line end.
void appendListLine(BufferedFileWriter& writer, const EscapedPath& path, std::string_view before,
                    std::string_view after, std::string_view end) {
    // The mark opens the whole line, before the digest or tag, not the path: that is where
    // coreutils looks for it to know that the name must be unescaped.
    if (path.escaped) {
        writer.append("\\");
    }
    writer.append(before);
    writer.append(path.text);
    writer.append(after);
    writer.append(end);
}

// The listed name of a result, checked against what the format can hold, as the line holds
// it: NUL-terminated lines need no escapes, since coreutils' -z writes names as they are.
EscapedPath listedName(const FileHashResult& result, const ListWriting& writing) {
    std::optional<std::string> relative = pathBeneath(result.path, writing.basePrefix);
    if (!relative) {  // requireFilesBeneath has let every file through already
        // Only this one result is known here, so the error names its parent folder, where
        // requireFilesBeneath can name the folder common to all. Code that drives a ListWriter
        // directly depends on this test, since the constructor checks the options but no files.
        throw FilesOutsideBaseFolderError(writing.options.baseFolder,
                                          standardized(result.path).parent_path());
    }
    // The rule sees the name before any escaping, the same text requireWritableList gives it.
    if (writing.format.requireName != nullptr) {
        writing.format.requireName(result.path, *relative);
    }
    if (writing.options.nulTerminated) {
        return {false, std::move(*relative)};
    }
    return coreutilsEscaped(*relative);
}

// "digest  path", of the one algorithm chosen.
void addGNULine(const FileHashResult& result, const ListWriting& writing) {
    const EscapedPath path = listedName(result, writing);
    // A result without the chosen digest adds no line. Dereferencing the algorithm relies on
    // requireUsableOptions having refused a missing one. The name is checked before this lookup,
    // so an unfit name throws even when there is no digest to write.
    if (const auto digest = result.hashes.find(*writing.options.algorithm);
        digest != result.hashes.end()) {
        appendListLine(writing.writer, path, digest->second + "  ", {}, lineEnd(writing.options));
    }
}

// "TAG (path) = digest" per digest.
void addBSDLines(const FileHashResult& result, const ListWriting& writing) {
    const EscapedPath path = listedName(result, writing);
    for (const auto& [algorithm, digest] : result.hashes) {
        appendListLine(writing.writer, path, std::string(algorithm.tag()) + " (", ") = " + digest,
                       lineEnd(writing.options));
    }
}

// "path CRC", the CRC-32 in uppercase.
void addSFVLine(const FileHashResult& result, const ListWriting& writing) {
    const EscapedPath path = listedName(result, writing);
    // A result without a CRC-32 adds no line. The digest "0a1b2c3d" of a.txt is written as "a.txt
    // 0A1B2C3D".
    if (const auto crc = result.hashes.find(HashAlgorithm::crc32); crc != result.hashes.end()) {
        appendListLine(writing.writer, path, {}, " " + uppercaseHex(crc->second),
                       lineEnd(writing.options));
    }
}

// Needs neither the base folder nor its prefix, since the result's path is written in full.
void addPlainTextLines(const FileHashResult& result, const ListWriting& writing) {
    appendPlainText(result, lineEnd(writing.options), writing.writer);
}

// The header ends as the rows do, so a NUL-terminated list has no stray line feed after its first
// line.
void openCSV(const ListOptions& options, BufferedFileWriter& writer) {
    writer.append("file,algorithm,hash,size_bytes");
    writer.append(lineEnd(options));
}

void addCSVRows(const FileHashResult& result, const ListWriting& writing) {
    appendCSV(result, lineEnd(writing.options), writing.writer);
}

void openJSON(const ListOptions&, BufferedFileWriter& writer) {
    writer.append("[\n");
}

void addJSONRecord(const FileHashResult& result, const ListWriting& writing) {
    const std::string record = encodedRecord(ExportRecord::from(result));
    // The separator goes before each record but the first, because a writer fed one result at a
    // time cannot know which will be the last. The index is the number of records added before
    // this one.
    if (writing.index > 0) {
        writing.writer.append(",\n");
    }
    writing.writer.append(record);
}

// Supplies the line end the last record left open. With no records the output is the two brackets
// with an empty line between them.
void closeJSON(BufferedFileWriter& writer) {
    writer.append("\n]\n");
}

// What a list needs of its options, whatever its results.
void requireUsableOptions(const ListFormat& format, const ListOptions& options) {
    if (!format.hasLines && options.nulTerminated) {
        throw std::invalid_argument(std::string(format.listNoun) + " has no lines to end with NUL");
    }
    if (!format.isCheckable()) {
        return;
    }
    // pathBeneath accepts absolute paths alone and compares them as text, so a relative base
    // folder could not be matched reliably.
    if (options.baseFolder.empty() || !options.baseFolder.native().starts_with('/')) {
        throw std::invalid_argument("a checkable list needs an absolute base folder");
    }
    if (format.algorithms == AlgorithmRule::oneOfGNU &&
        !(options.algorithm && fitsGNUList(*options.algorithm))) {
        throw std::invalid_argument(std::string(format.listNoun) +
                                    " needs one algorithm other than CRC-32");
    }
}

}  // namespace

namespace formatWriters {
// The three entries of each table are open, add and close. ListWriter skips a null open or close,
// so null means no header or footer; add is called without a test and must be set.
const ListFormatWriter plainText{nullptr, &addPlainTextLines, nullptr};
const ListFormatWriter csv{&openCSV, &addCSVRows, nullptr};
const ListFormatWriter json{&openJSON, &addJSONRecord, &closeJSON};
const ListFormatWriter gnu{nullptr, &addGNULine, nullptr};
const ListFormatWriter bsd{nullptr, &addBSDLines, nullptr};
const ListFormatWriter sfv{nullptr, &addSFVLine, nullptr};
}  // namespace formatWriters

// Starts with the folders of the first file and shortens them against each other file: "/a/b/x"
// and "/a/c/y" leave "/a". Files that share no folder give "/".
std::filesystem::path deepestCommonFolder(const std::vector<FileHashResult>& results) {
    // Standard input lies in no folder.
    const auto first = std::find_if(results.begin(), results.end(), [](const FileHashResult& r) {
        return !isStandardInput(r.path);
    });
    // No results, or nothing but standard input: the empty path says that there is no folder to
    // name.
    if (first == results.end()) {
        return {};
    }
    std::vector<std::string> common = pathComponents(standardized(first->path).native());
    if (!common.empty()) {
        common.pop_back();  // the file's own name
    }
    for (const FileHashResult& result : results) {
        if (isStandardInput(result.path)) {
            continue;
        }
        const std::vector<std::string> parts = pathComponents(standardized(result.path).native());
        // Only folders count: never the last component, which names the file.
        const std::size_t folders = parts.empty() ? 0 : parts.size() - 1;
        std::size_t shared = 0;
        // Whole components are compared, so "/ab/x" and "/abc/y" do not share "/ab". The count
        // never exceeds the size of common, so the resize below can only shorten it.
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
    : ServiceError(ErrorCode::filesOutsideBaseFolder,
                   [&] {
                       // The base class needs its arguments before the constructor's body runs, so
                       // a lambda called on the spot fills them in.
                       ErrorArguments arguments;
                       arguments.path = exportPathText(baseFolder);
                       arguments.otherPath = exportPathText(workingFolder);
                       return arguments;
                   }()),
      workingFolder_(workingFolder) {}

void requireFilesBeneath(const std::vector<FileHashResult>& results,
                         const std::filesystem::path& baseFolder) {
    const std::string prefix = folderPrefix(baseFolder);
    for (const FileHashResult& result : results) {
        if (!pathBeneath(result.path, prefix)) {
            // The common folder takes a pass over all results, so it is worked out only once a
            // file is found outside.
            throw FilesOutsideBaseFolderError(baseFolder, deepestCommonFolder(results));
        }
    }
}

// Line feeds and carriage returns always call for escaping; a backslash does so only under
// backslashOrLineBreak.
bool needsCoreutilsEscaping(std::string_view pathBytes, EscapeWhen when) noexcept {
    // One pass over the path; find_first_of would search the set of triggers once per byte.
    const bool backslashToo = when == EscapeWhen::backslashOrLineBreak;
    return std::any_of(pathBytes.begin(), pathBytes.end(), [backslashToo](char character) {
        return character == '\n' || character == '\r' || (backslashToo && character == '\\');
    });
}

// Once a name is escaped at all, its backslashes are doubled too, whatever "when" says. Otherwise
// a backslash followed by the letter n in the name could not be told from an escaped line feed.
EscapedPath coreutilsEscaped(std::string_view pathBytes, EscapeWhen when) {
    if (!needsCoreutilsEscaping(pathBytes, when)) {
        return {false, std::string(pathBytes)};
    }
    EscapedPath path{true, {}};
    // Leaves room for eight escaped characters; with more, the string simply grows.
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

// For plain text, CSV, JSON and error messages. GNU, BSD and SFV lines take the name from
// pathBeneath instead, without replacement characters, because a changed name would no longer find
// the file.
std::string exportPathText(const std::filesystem::path& path) {
    return withReplacementCharacters(path.native());
}

ExportRecord ExportRecord::from(const FileHashResult& result) {
    return {exportPathText(result.path), result.fileSize, result.modifiedAt, result.hashes};
}

// Makes the prefix anew on each call; the loops here make it once and call pathBeneath themselves.
std::optional<std::string> listedPath(const std::filesystem::path& file,
                                      const std::filesystem::path& baseFolder) {
    return pathBeneath(file, folderPrefix(baseFolder));
}

namespace {

// Why SFV cannot hold the name, and the name as the message shows it.
ErrorCode sfvNameCode(std::string_view listedName) {
    // Expects a name requireSFVName has refused: whatever does not start with a semicolon is
    // reported as ending in a blank. A name with both problems gets the comment code.
    return listedName.starts_with(';') ? ErrorCode::sfvNameStartsComment
                                       : ErrorCode::sfvNameEndsInBlank;
}

ErrorArguments sfvNameArguments(const std::filesystem::path& file) {
    ErrorArguments arguments;
    arguments.path = exportPathText(file);
    return arguments;
}

// Whether the name ends in what the SFV reader takes for white space before the CRC: any
// Unicode white space, as the reader judges it.
bool endsInBlank(std::string_view name) {
    return whiteSpaceLengthBefore(name, name.size()) > 0;
}

}  // namespace

// The base class is initialised before the members, so errorCode() and arguments() already hold
// their values when the problem text is formatted.
SFVNameError::SFVNameError(const std::filesystem::path& file, std::string_view listedName)
    : ServiceError(sfvNameCode(listedName), sfvNameArguments(file)),
      file_(file),
      problem_(formatMessage(sfvNameProblemTemplate(errorCode()).text, arguments())) {}

// An SFV line starting with a semicolon is a comment, and a blank at the end of the name would
// merge with the space before the CRC. SFV has no escapes here, so such names are refused.
void requireSFVName(const std::filesystem::path& file, std::string_view listedName) {
    if (listedName.starts_with(';') || endsInBlank(listedName)) {
        throw SFVNameError(file, listedName);
    }
}

void requireWritableList(const std::vector<FileHashResult>& results, Format format,
                         const ListOptions& options) {
    const ListFormat& row = listFormat(format);
    // Options come first, because the file checks below depend on an absolute base folder.
    requireUsableOptions(row, options);
    if (!row.isCheckable()) {
        return;
    }
    requireFilesBeneath(results, options.baseFolder);
    if (row.requireName != nullptr) {
        const std::string prefix = folderPrefix(options.baseFolder);
        for (const FileHashResult& result : results) {
            // The dereference is sound because requireFilesBeneath, called above with the same
            // base folder, throws if any result has no path beneath it.
            row.requireName(result.path, *pathBeneath(result.path, prefix));
        }
    }
}

// The opening is written during construction, after the options are checked, so refused options
// leave the writer untouched. The writer is kept for later calls and must outlive this object. The
// parameter has been moved from, so the body reads options_.
ListWriter::ListWriter(Format format, ListOptions options, BufferedFileWriter& writer)
    : format_(listFormat(format)), options_(std::move(options)), writer_(writer) {
    requireUsableOptions(format_, options_);
    if (format_.isCheckable()) {
        basePrefix_ = folderPrefix(options_.baseFolder);
    }
    if (format_.writer->open != nullptr) {
        format_.writer->open(options_, writer_);
    }
}

void ListWriter::add(const FileHashResult& result) {
    format_.writer->add(result, {format_, options_, basePrefix_, added_, writer_});
    // Counted after the format's function returns, so the first result sees the count from before
    // it.
    ++added_;
}

// To be called once, after the last add: without it a JSON array stays open. It does not flush the
// writer.
void ListWriter::finish() {
    if (format_.writer->close != nullptr) {
        format_.writer->close(writer_);
    }
}

void writeContents(const std::vector<FileHashResult>& results, Format format,
                   BufferedFileWriter& writer, const std::stop_token& stopToken,
                   const ExportProgress& progress) {
    writeContents(results, format, ListOptions{}, writer, stopToken, progress);
}

void writeContents(const std::vector<FileHashResult>& results, Format format,
                   const ListOptions& options, BufferedFileWriter& writer,
                   const std::stop_token& stopToken, const ExportProgress& progress) {
    // Checks the whole list before the ListWriter can write its opening, so callers that come here
    // directly also get a refusal before any output.
    requireWritableList(results, format, options);
    ListWriter list(format, options, writer);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Cancellation is looked at between results; what was appended by then stays in the writer
        // or its target.
        throwIfCancelled(stopToken);
        list.add(results[i]);
        if (progress) {
            // Reports results handed to the writer, from 1 up to their number; the latest may
            // still be in its buffer.
            progress(i + 1);
        }
    }
    list.finish();
}

}  // namespace orlinde::ListExport
