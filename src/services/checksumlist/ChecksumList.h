#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <QStringView>

#include "HashAlgorithm.h"
#include "HashServiceError.h"

// The records of checksum-list verification: a list names files relative to a root folder,
// each with the digest it is expected to have.
namespace orlinde {

// One accepted line of a checksum list. Entries carry no identifier: they are known by their
// position in the list.
struct ChecksumListEntry {
    std::int64_t lineNumber = 0;  // 1-based physical line
    QString relativePath;         // exactly as the line gives it, after the syntax's unescaping
    HashAlgorithm algorithm = HashAlgorithm::sha256;
    std::string expectedHash;  // lowercase hexadecimal, hexLength characters
    // The size in bytes the file must have, where the list gives one (hashdeep's lists).
    std::optional<std::int64_t> expectedSize = std::nullopt;

    bool operator==(const ChecksumListEntry&) const = default;
};

struct ChecksumListEntryHash {
    std::size_t operator()(const ChecksumListEntry& entry) const noexcept;
};

// A Linux file name is bytes, and a list written on a system with another encoding names its
// files in that encoding. A listed path keeps each byte that is not part of well-formed UTF-8
// as the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF). Well-formed text never holds a lone
// surrogate, so the path's bytes survive exactly, and paths that differ in such a byte differ
// as texts.
QChar keptByteCharacter(std::uint8_t byte) noexcept;
// The byte a character keeps, if it is one of those surrogates.
std::optional<std::uint8_t> keptByte(QChar character) noexcept;

// The bytes a listed path names: its UTF-8 form with every kept byte restored. Nothing for a
// text with any other unpaired surrogate, which has no faithful byte form.
std::optional<std::string> listedPathBytes(QStringView path);
// The same appended to `bytes`, for callers that build one text from many paths; false for a
// text without a byte form, after which `bytes` holds a part of it.
bool appendListedPathBytes(QStringView path, std::string& bytes);

// A listed path as people read it: each kept byte shows as U+FFFD.
QString displayedListedPath(const QString& path);

// The verification state of one entry.
struct ListEntryState {
    enum class Kind { queued, verifying, match, mismatch, failed };

    Kind kind = Kind::queued;
    // mismatch: the actual digest (empty if none was produced); failed: the error message.
    QString text;
    // failed because the listed file is not there: a state of its own for a screen, which
    // may show it quietly, and for check --ignore-missing.
    bool missing = false;

    static ListEntryState queued() { return {Kind::queued, {}}; }
    static ListEntryState verifying() { return {Kind::verifying, {}}; }
    static ListEntryState match() { return {Kind::match, {}}; }
    static ListEntryState mismatch(QString actual) { return {Kind::mismatch, std::move(actual)}; }
    static ListEntryState failed(QString message) { return {Kind::failed, std::move(message)}; }
    static ListEntryState notPresent(QString message) {
        return {Kind::failed, std::move(message), true};
    }

    bool operator==(const ListEntryState&) const = default;
};

// The entries of one list that name the same file, in line order; the file is read once for
// all their algorithms.
struct ListedFileGroup {
    QString relativePath;  // as the group's first entry writes it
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
    std::vector<QString> warnings;          // at most 100, in line order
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
