#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The one vocabulary of the errors the services raise: what went wrong (ErrorCode) and the
// values its message names (ErrorArguments). The English texts are in ErrorCatalog.cpp.
// Standard C++ only, so that everything below the model can use it.
namespace orlinde {

enum class ErrorCode : std::uint8_t {
    // Reading a file or a checksum list under guard (HashServiceError, ChecksumListReadError).
    notRegularFile,
    noAlgorithms,
    fileChangedDuringRead,
    // Reading a checksum list (ChecksumListReadError).
    unsupportedEncoding,
    lineTooLong,
    tooManyLines,
    manifestTooLarge,
    sourceFileTooLarge,
    // Lines of a list that are not read: warnings shown beside the entries, never thrown.
    ambiguousDigestLine,
    unsupportedAlgorithmLine,
    unsupportedFormatLine,
    // Resolving and guarding the files a list names and its root (ListedPathError).
    emptyPath,
    invalidPath,
    absolutePath,
    outsideRoot,
    rootFolderItself,
    invalidRoot,
    rootChangedDuringVerification,
    pathChangedDuringVerification,
    // Export destinations (DestinationError; a destination that is no regular file is
    // notRegularFile).
    destinationFolderMissing,
    destinationDanglingLink,
    destinationBlockDevice,
    destinationSocket,
    destinationKernelFile,
    destinationChangedWhileOpening,
    // Writing lists.
    fileWriteFailed,
    filesOutsideBaseFolder,
    sfvNameStartsComment,
    sfvNameEndsInBlank,
    // The engines: BLAKE3's context (BLAKE3HasherError), a digest the platform lacks, and
    // their settings (InvalidSettingError).
    allocationFailed,
    digestUnavailable,
    variantUnavailable,
    engineSettingUnknownItem,
    engineSettingUnknownVariant,
    // The Files queue is full; the model holds the limit (FilesModel::queueLimit).
    fileQueueFull,
    // The operating system refused, with an error number (SystemError).
    systemError,
    // What userMessageFor says of failures that are none of the above; unexpected stays last.
    outOfMemory,
    unexpected,
};

// Every code, for tables that go through them all.
inline constexpr int errorCodeCount = static_cast<int>(ErrorCode::unexpected) + 1;

// What was being read when a read guard failed: the messages say "file" or "checksum file".
enum class ReadSubject : std::uint8_t { file, checksumList };

// The values a message names. Paths are text as shown to the user (UTF-8 where the caller
// has made it so); limits are the constants the services enforce.
struct ErrorArguments {
    ReadSubject subject = ReadSubject::file;
    std::string path;
    std::string otherPath;
    std::string name;
    std::string otherName;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> otherLimit;
    std::optional<std::int64_t> line;  // 1-based, in a checksum list
    int errorNumber = 0;               // POSIX

    bool operator==(const ErrorArguments&) const = default;
};

}  // namespace orlinde
