#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "io/FileSnapshot.h"
#include "io/StandardizedPath.h"

// A checksum list can come from anywhere, so every path it names is resolved inside the root
// folder the user chose, after every symbolic link has been followed; nothing outside that
// folder is ever read. The identity records bracket each hashing of a file, so a result is
// accepted only for the very file and root folder that were checked.
//
// Paths are byte sequences on Linux and are compared exactly on their bytes: the file system
// does not normalise names, so two spellings that are canonically equivalent Unicode are two
// different files.
namespace orlinde::ChecksumListService {

// What is observed of the root folder at one moment.
struct ListRootSnapshot {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The birth time where the file system records it, otherwise 0: the status-change time
    // would move whenever an entry is added to the folder.
    std::int64_t identitySeconds = 0;
    std::int64_t identityNanoseconds = 0;
    bool isDirectory = false;

    bool operator==(const ListRootSnapshot&) const = default;
};

// The root folder as captured at the start of a verification run.
struct ListRootIdentity {
    std::filesystem::path canonicalPath;  // standardised, symbolic links resolved
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t identitySeconds = 0;
    std::int64_t identityNanoseconds = 0;

    // Paths compare on their bytes.
    bool operator==(const ListRootIdentity& other) const noexcept {
        return canonicalPath.native() == other.canonicalPath.native() && device == other.device &&
               inode == other.inode && identitySeconds == other.identitySeconds &&
               identityNanoseconds == other.identityNanoseconds;
    }
};

// The identity of a file's content as far as the file system can vouch for it: the key of
// the digest cache of a verification run.
struct ListedFileContentIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t fileSize = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    static ListedFileContentIdentity fromSnapshot(const FileSnapshot& snapshot) noexcept;

    bool operator==(const ListedFileContentIdentity&) const = default;
};

struct ListedFileContentIdentityHash {
    std::size_t operator()(const ListedFileContentIdentity& identity) const noexcept;
};

// A resolved list target as captured before it is hashed.
struct ListedFileIdentity {
    std::filesystem::path canonicalPath;  // standardised, symbolic links resolved
    FileSnapshot snapshot;                // all eight fields at capture

    ListedFileContentIdentity contentIdentity() const noexcept {
        return ListedFileContentIdentity::fromSnapshot(snapshot);
    }

    bool operator==(const ListedFileIdentity& other) const noexcept {
        return canonicalPath.native() == other.canonicalPath.native() && snapshot == other.snapshot;
    }
};

// An absolute listed path (hashdeep writes them) as the path below the root it names, where it
// lies inside the root: taken lexically (".", "//" and ".." applied as written), it must begin
// with every component of rootPath, an absolute, standardised path; what follows them is the
// result, empty for the root itself. Nothing otherwise. The rest is resolved as any relative path
// is, under every rule here.
std::optional<std::string> pathBelowRoot(std::string_view absolutePath,
                                         const std::filesystem::path& rootPath);

// The location of a listed file inside the root. relativePath is the path as the list writes
// it; its bytes name the file. A name that does not exist as written but
// contains backslashes is read as a Windows path. Throws ListedPathError (emptyPath, invalidPath,
// absolutePath, outsideRoot, rootFolderItself); never a location outside the root, nor the
// root itself.
std::filesystem::path resolve(std::string_view relativePath, const std::filesystem::path& root);

// resolve in a root that is standardised and resolved already (its canonical path), which
// saves resolving it again for every listed path.
std::filesystem::path resolveInResolvedRoot(std::string_view relativePath,
                                            const std::filesystem::path& rootPath);

// candidatePath appended to rootPath (already standardised, symbolic links resolved) with
// every link followed; throws ListedPathError(outsideRoot) unless the result and its
// parent stay inside the root, and also when a link target leaves a ".." behind a missing
// component (where it leads would depend on what is created later); rootFolderItself when
// the path leads to the root itself (".", "sub/..", a link to the root). Throws
// ListedPathError(invalidPath) for a path with a NUL byte.
std::filesystem::path resolveContained(std::string_view candidatePath,
                                       const std::filesystem::path& rootPath);

// False only when lstat says the entry certainly does not exist (ENOENT, ENOTDIR); a
// dangling link exists, and an entry that cannot be examined may exist.
bool finalPathEntryMayExist(const std::filesystem::path& location) noexcept;

// "C:/…" or "C:\…": an ASCII letter, a colon and a slash or backslash.
bool isWindowsAbsoluteDrivePath(std::string_view path) noexcept;

// The path standardised, then every existing component that is a symbolic link replaced by
// its target, repeatedly, as far as the path exists; from a component that does not exist, is
// not a folder, or is a link in a cycle, the rest stays as written. A relative path is taken
// from the working folder; throws SystemError only when that cannot be found.
std::filesystem::path resolvingSymbolicLinks(const std::filesystem::path& location);

// stat of the location (links followed). Throws SystemError.
ListRootSnapshot manifestRootSnapshot(const std::filesystem::path& location);
// The same of an open folder. Throws SystemError.
ListRootSnapshot manifestRootSnapshot(const FileHandle& folder);

// Throws ListedPathError(invalidRoot) unless the root is an existing folder, and
// CancellationError.
ListRootIdentity captureRootIdentity(const std::filesystem::path& root,
                                     const std::stop_token& stopToken);

// Throws ListedPathError(rootChangedDuringVerification) when the root was moved, replaced,
// re-linked or remounted since capture (its contents may change), and CancellationError.
void validateRootIdentity(const std::filesystem::path& root, const ListRootIdentity& expected,
                          const std::stop_token& stopToken);

// Throws ListedPathError(pathChangedDuringVerification) when the location is missing, not a
// regular file or cannot be examined, and CancellationError.
ListedFileIdentity captureResolvedFileIdentity(const std::filesystem::path& location,
                                               const std::stop_token& stopToken);

// Throws ListedPathError(pathChangedDuringVerification) unless the location still resolves
// to the same canonical path and the file is unchanged in every snapshot field, and
// CancellationError.
void validateResolvedFileIdentity(const std::filesystem::path& location,
                                  const ListedFileIdentity& expected,
                                  const std::stop_token& stopToken);

}  // namespace orlinde::ChecksumListService

template <>
struct std::hash<orlinde::ChecksumListService::ListedFileContentIdentity> {
    std::size_t operator()(
        const orlinde::ChecksumListService::ListedFileContentIdentity& identity) const noexcept {
        return orlinde::ChecksumListService::ListedFileContentIdentityHash{}(identity);
    }
};
