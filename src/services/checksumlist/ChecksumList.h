#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HashAlgorithm.h"
#include "HashServiceError.h"

// The records of checksum-list verification: a list names files relative to a root folder,
// each with the digest it is expected to have.
namespace orlinde {

// One accepted line of a checksum list. Entries carry no identifier: they are known by their
// position in the list.
struct ChecksumListEntry {
    std::int64_t lineNumber = 0;  // 1-based physical line
    // The name's bytes exactly as the line gives them, after the syntax's unescaping; a Linux
    // file name is bytes, and a list written on a system with another encoding names its
    // files in that encoding. A UTF-16 list's names are its text in UTF-8.
    std::string relativePath;
    HashAlgorithm algorithm = HashAlgorithm::sha256;
    std::string expectedHash;  // lowercase hexadecimal, hexLength characters
    // The size in bytes the file must have, where the list gives one (hashdeep's lists).
    std::optional<std::int64_t> expectedSize = std::nullopt;

    bool operator==(const ChecksumListEntry&) const = default;
};

struct ChecksumListEntryHash {
    std::size_t operator()(const ChecksumListEntry& entry) const noexcept;
};

// The verification state of one entry.
struct ListEntryState {
    enum class Kind { queued, verifying, match, mismatch, failed };

    Kind kind = Kind::queued;
    // mismatch: the actual digest (empty if none was produced); failed: the error message.
    std::string text;  // UTF-8
    // failed because the listed file is not there: a state of its own for a screen, which
    // may show it quietly, and for check --ignore-missing.
    bool missing = false;

    static ListEntryState queued() { return {Kind::queued, {}}; }
    static ListEntryState verifying() { return {Kind::verifying, {}}; }
    static ListEntryState match() { return {Kind::match, {}}; }
    static ListEntryState mismatch(std::string actual) {
        return {Kind::mismatch, std::move(actual)};
    }
    static ListEntryState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static ListEntryState notPresent(std::string message) {
        return {Kind::failed, std::move(message), true};
    }

    bool operator==(const ListEntryState&) const = default;
};

// The entries of one list that name the same file, in line order; the file is read once for
// all their algorithms.
struct ListedFileGroup {
    std::string relativePath;  // as the group's first entry writes it
    std::vector<ChecksumListEntry> entries;

    AlgorithmSet algorithms() const {
        AlgorithmSet set;
        for (const ChecksumListEntry& entry : entries) {
            set.insert(entry.algorithm);
        }
        return set;
    }
};

// The outcome of reading one list.
struct ChecksumListParseResult {
    std::vector<ChecksumListEntry> entries;
    std::int64_t ignoredLineCount = 0;      // blank lines and comments
    std::int64_t unsupportedLineCount = 0;  // neither accepted, blank nor comments
    std::vector<std::string> warnings;      // at most 100, in line order
    // Of the unsupported lines: GNU lines whose digest fits several algorithms (64 digits:
    // SHA-256 or BLAKE3) and that nothing chose one for; loading again with a choice reads them.
    std::int64_t ambiguousDigestLineCount = 0;
    // Lines of a clear-signed list's OpenPGP armour: neither entries nor unsupported lines.
    // The signature is not checked.
    std::int64_t signatureArmourLineCount = 0;
};

// Failures of reading a checksum list; what() is the user-visible message. A HashServiceError
// worded for the list: its notRegularFile and fileChangedDuringRead are the read guard's, and
// the limits its messages name are those loading enforces (ChecksumListLoading.h).
class ChecksumListReadError : public HashServiceError {
public:
    // unsupportedEncoding, lineTooLong, tooManyLines, manifestTooLarge, sourceFileTooLarge,
    // notRegularFile or fileChangedDuringRead.
    explicit ChecksumListReadError(Code code);
    static std::string message(Code code);
};

// Failures of resolving and guarding the listed files and the root folder: emptyPath,
// invalidPath, absolutePath, outsideRoot, rootFolderItself, invalidRoot,
// rootChangedDuringVerification or pathChangedDuringVerification.
class ListedPathError : public ServiceError {
public:
    using Code = ErrorCode;

    explicit ListedPathError(Code code) : ServiceError(code) {}
    Code code() const noexcept { return errorCode(); }
    static const char* message(Code code) noexcept;
};

}  // namespace orlinde
