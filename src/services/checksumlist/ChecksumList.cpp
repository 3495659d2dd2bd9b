/*
 * Supplies the hash of a list entry and the message texts of the two list error types. Read errors
 * are worded with the limits that loading enforces, chosen by error code, while path errors use a
 * fixed text.
 */
#include "checksumlist/ChecksumList.h"

#include <functional>

#include "checksumlist/ChecksumListLoading.h"
#include "errors/ErrorCatalog.h"

namespace orlinde {

std::size_t ChecksumListEntryHash::operator()(const ChecksumListEntry& entry) const noexcept {
    // Each field folded into the seed with shifts of it, so that no field cancels another.
    std::size_t seed = std::hash<std::int64_t>{}(entry.lineNumber);
    const auto fold = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    fold(std::hash<std::string>{}(entry.relativePath));
    fold(static_cast<std::size_t>(HashAlgorithm::Value(entry.algorithm)));
    // The expected size is not folded in: entries differing only there compare unequal but share a
    // hash, which a hash container allows.
    fold(std::hash<std::string>{}(entry.expectedHash));
    return seed;
}

namespace {

// The limits the list's messages name, as loading enforces them.
ErrorArguments listArguments(ErrorCode code) {
    using namespace ChecksumListService;
    ErrorArguments arguments;
    arguments.subject = ReadSubject::checksumList;
    switch (code) {
        case ErrorCode::lineTooLong:
            arguments.limit = static_cast<std::int64_t>(utf8LineByteLimit);
            break;
        case ErrorCode::tooManyLines:
            arguments.limit = lineCountLimit;
            break;
        case ErrorCode::manifestTooLarge:
            // Two limits go with this code because loading raises it for either one: too many
            // entries, or too much data retained for them.
            arguments.limit = static_cast<std::int64_t>(entryLimit);
            arguments.otherLimit = retainedEntryDataLimit;
            break;
        case ErrorCode::sourceFileTooLarge:
            arguments.limit = sourceSizeLimit;
            break;
        // Other codes involve no limit, so only the subject is set.
        default:
            break;
    }
    return arguments;
}

}  // namespace

ChecksumListReadError::ChecksumListReadError(Code code)
    : HashServiceError(code, listArguments(code)) {}

std::string ChecksumListReadError::message(Code code) {
    return englishMessage(code, listArguments(code));
}

const char* ListedPathError::message(Code code) noexcept {
    return messageTemplate(code).text;
}

}  // namespace orlinde
