#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "checksumlist/ChecksumList.h"

namespace orlinde {
class BufferedFileWriter;
}

// The report of one verification of a checksum list, as the Manifest screen exports it and
// `orlinde-cli check --report` writes it: UTF-8, LF line ends, the last line's too, no
// byte-order mark. Entries come in the order of their lines.
//
// CSV: the header line
//   line,path,algorithm,expected,actual,state,message
// then one row per entry, then (when unlisted files were looked for) one row per unlisted
// file with only path and state. Every text field is quoted, a quotation mark doubled; the
// line number is a bare decimal (empty for an unlisted file).
//
// JSON: an object with two spaces per level and " : " between key and value:
//   {
//     "entries" : [
//       {
//         "line" : 1,
//         "path" : "a.txt",
//         "algorithm" : "SHA-256",
//         "expected" : "…",
//         "actual" : "…",
//         "state" : "match",
//         "message" : ""
//       }
//     ],
//     "unlisted" : [
//       "b.txt"
//     ]
//   }
// where "unlisted" is present only when unlisted files were looked for, and an empty array
// is written "[]".
//
// Fields: path is the listed path as UTF-8, each byte that is not UTF-8 as U+FFFD; algorithm
// its name (MD5, SHA-256, …, BLAKE3, CRC-32); expected the listed digest; actual the digest
// computed for a mismatch, else empty; state one of
//   match, mismatch, failed, missing (the file is not there), not verified (the run ended
//   before the entry), and unlisted (a file no entry names);
// message the reason of a failed or missing entry, else empty.
namespace orlinde::VerificationReport {

enum class Format { csv, json };

struct ReportedEntry {
    ChecksumListEntry entry;
    ListEntryState state;  // queued: never reached
};

struct Report {
    std::vector<ReportedEntry> entries;  // in line order
    // The files beneath the root that no entry names (their bytes), when looked for.
    std::optional<std::vector<std::string>> unlistedPaths;
};

// A report format's row: what chooses it and what writes it.
struct ReportFormat {
    Format key;
    std::string_view label;      // "CSV"
    std::string_view extension;  // "csv": a name that ends so, in any letter case, chooses it
    void (*write)(const Report& report, BufferedFileWriter& writer);
};

// Every report format, CSV first.
std::span<const ReportFormat> reportFormats();

// By the file name's extension, .csv or .json in any letter case; nothing for another.
std::optional<Format> formatForFileName(const std::filesystem::path& fileName);

// What a report's name may end in, for messages: ".csv or .json".
std::string nameEndingsText();

// The state column's word for a state.
std::string_view stateName(const ListEntryState& state);

void writeContents(const Report& report, Format format, BufferedFileWriter& writer);

// Through the atomic writer: the destination holds the whole report or keeps what it held.
// Throws SystemError, FileWriteError and CancellationError.
void write(const Report& report, Format format, const std::filesystem::path& destination,
           std::stop_token stopToken = {});

}  // namespace orlinde::VerificationReport
