/*
 * Writes the outcome of a checksum list's verification as text, in a format taken from one
 * constant table. Lookup by key, choice by file name and the wording for messages all read that
 * table, so a new format needs an enumerator, a writer function and a row. A report passes from
 * write through the atomic writer's callback to writeContents, which calls the row's function to
 * append the text piece by piece. Both formats draw their fields from the same helpers, so a field
 * means the same in each.
 */
#include "export/VerificationReport.h"

#include <stdexcept>

#include "UTF8Encoding.h"
#include "export/BufferedFileWriter.h"
#include "export/ListExport.h"

namespace orlinde::VerificationReport {
namespace {

using ListExport::csvQuoted;
using ListExport::jsonQuoted;

// A report is text: a byte of a name that is not UTF-8 is written as U+FFFD.
std::string pathText(std::string_view path) {
    return withReplacementCharacters(path);
}

// state.text holds a digest for a mismatch but a reason for a failure. This function and messageOf
// each let it through for one kind, so that neither lands in the other's field.
std::string actualOf(const ListEntryState& state) {
    return state.kind == ListEntryState::Kind::mismatch ? state.text : std::string();
}

// A missing file is of kind failed too, with `missing` set, so its reason is kept.
std::string messageOf(const ListEntryState& state) {
    return state.kind == ListEntryState::Kind::failed ? state.text : std::string();
}

void writeCSV(const Report& report, BufferedFileWriter& writer) {
    writer.append("line,path,algorithm,expected,actual,state,message");
    for (const ReportedEntry& reported : report.entries) {
        const ChecksumListEntry& entry = reported.entry;
        // The line feed goes before each row, and one after the loops ends the last line; a report
        // without rows is the header and a single line feed.
        writer.append(
            "\n" + std::to_string(entry.lineNumber) + "," +
            csvQuoted(pathText(entry.relativePath)) + "," + csvQuoted(entry.algorithm.rawValue()) +
            "," + csvQuoted(entry.expectedHash) + "," + csvQuoted(actualOf(reported.state)) + "," +
            csvQuoted(stateName(reported.state)) + "," + csvQuoted(messageOf(reported.state)));
    }
    if (report.unlistedPaths) {
        for (const std::string& path : *report.unlistedPaths) {
            // Keeps the header's seven columns: `,"b.txt","","","","unlisted",""` has six commas,
            // the first standing after the empty line number.
            writer.append("\n," + csvQuoted(pathText(path)) + ",\"\",\"\",\"\",\"unlisted\",\"\"");
        }
    }
    writer.append("\n");
}

void writeJSON(const Report& report, BufferedFileWriter& writer) {
    // An empty array is closed right here, because the loop that writes the closing bracket after
    // the last element never runs.
    writer.append(report.entries.empty() ? "{\n  \"entries\" : []" : "{\n  \"entries\" : [\n");
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
        const ReportedEntry& reported = report.entries[i];
        const ChecksumListEntry& entry = reported.entry;
        writer.append("    {\n      \"line\" : " + std::to_string(entry.lineNumber) +
                      ",\n      \"path\" : " + jsonQuoted(pathText(entry.relativePath)) +
                      ",\n      \"algorithm\" : " + jsonQuoted(entry.algorithm.rawValue()) +
                      ",\n      \"expected\" : " + jsonQuoted(entry.expectedHash) +
                      ",\n      \"actual\" : " + jsonQuoted(actualOf(reported.state)) +
                      ",\n      \"state\" : " + jsonQuoted(stateName(reported.state)) +
                      ",\n      \"message\" : " + jsonQuoted(messageOf(reported.state)) +
                      "\n    }");
        // With two entries, the first is followed by a comma and the second by the bracket. JSON
        // allows no trailing comma.
        writer.append(i + 1 < report.entries.size() ? ",\n" : "\n  ]");
    }
    // The key brings its own leading comma, as nothing follows the entries when it is left out.
    // Unlike in CSV, a search that found nothing still shows, as `[]`.
    if (report.unlistedPaths) {
        const std::vector<std::string>& paths = *report.unlistedPaths;
        writer.append(paths.empty() ? ",\n  \"unlisted\" : []" : ",\n  \"unlisted\" : [\n");
        for (std::size_t i = 0; i < paths.size(); ++i) {
            writer.append("    " + jsonQuoted(pathText(paths[i])));
            writer.append(i + 1 < paths.size() ? ",\n" : "\n  ]");
        }
    }
    writer.append("\n}\n");
}

// Lives as long as the program, so the span from reportFormats stays valid. Extensions must be in
// lower case, as formatForFileName compares them with a lowered one.
constexpr ReportFormat formats[] = {
    {Format::csv, "CSV", "csv", &writeCSV},
    {Format::json, "JSON", "json", &writeJSON},
};

const ReportFormat& rowOf(Format format) {
    for (const ReportFormat& row : formats) {
        if (row.key == format) {
            return row;
        }
    }
    // Reached before anything is appended, since writeContents looks up the row first.
    throw std::invalid_argument("a report format without a row");
}

}  // namespace

std::span<const ReportFormat> reportFormats() {
    return formats;
}

std::optional<Format> formatForFileName(const std::filesystem::path& fileName) {
    const std::string extension = ListExport::lowercaseExtension(fileName);
    for (const ReportFormat& row : formats) {
        if (extension == row.extension) {
            return row.key;
        }
    }
    return std::nullopt;
}

std::string nameEndingsText() {
    std::string text;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        // Two rows give `.csv or .json`; a third, `.x`, would give `.csv, .json or .x`.
        text += i == 0 ? "" : i + 1 == std::size(formats) ? " or " : ", ";
        text += "." + std::string(formats[i].extension);
    }
    return text;
}

std::string_view stateName(const ListEntryState& state) {
    switch (state.kind) {
        case ListEntryState::Kind::match:
            return "match";
        case ListEntryState::Kind::mismatch:
            return "mismatch";
        case ListEntryState::Kind::failed:
            return state.missing ? "missing" : "failed";
        // Both mean that the run ended without a verdict on the entry.
        case ListEntryState::Kind::queued:
        case ListEntryState::Kind::verifying:
            break;
    }
    return "not verified";
}

void writeContents(const Report& report, Format format, BufferedFileWriter& writer) {
    rowOf(format).write(report, writer);
}

void write(const Report& report, Format format, const std::filesystem::path& destination,
           std::stop_token stopToken) {
    // The lambda refers to this call's arguments, so it must not be run after write returns. The
    // format functions take no token; cancellation rests with the atomic writer.
    ListExport::writeAtomically(
        destination, [&](BufferedFileWriter& writer) { writeContents(report, format, writer); },
        stopToken);
}

}  // namespace orlinde::VerificationReport
