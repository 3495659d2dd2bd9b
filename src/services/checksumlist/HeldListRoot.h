#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "checksumlist/ListedPaths.h"
#include "io/GuardedReading.h"
#include "io/RootDirectory.h"

// The root folder of one verification run, held open from the capture of its identity to the
// end of the run. Listed files are resolved with the rules of ListedPaths.h, but opened
// beneath the held folder along their canonical path, never through a symbolic link: a folder
// inside the root that is swapped for a link to the outside at any moment cannot make a file
// outside the root be read.
//
// A plain listed path, the common case, costs a few system calls: one lookup captures the file;
// the open beneath the held folder that refuses every link is its resolution, and only a path
// the kernel refuses there is resolved link by link; the descriptor proves the file unchanged
// while it is read; and the kernel's record of the descriptor's path shows that it is still
// where it was opened, so the path need not be looked up again.
namespace orlinde::ChecksumListService {

// A listed file resolved inside the root, with its identity captured.
struct LocatedFile {
    std::string relative;  // the canonical path below the root; no links, no "." or ".."
    // Its canonical path is the location resolve gives: absolute, canonical.
    ListedFileIdentity identity;
    // The listed spelling itself, standardised, names the file without any link; then the
    // lookup that shows the path still free of links also shows it resolves to the same file.
    bool isListedSpelling = false;
    // Captured by one lookup of the listed spelling, which follows links on the way: that
    // there are none is yet to be shown, by the first open beneath the held folder.
    bool linksUnchecked = false;
};

class HeldListRoot {
public:
    // captureRootIdentity, and the folder held open. Throws ListedPathError(invalidRoot)
    // and CancellationError.
    // absolutePathsInsideRoot: a listed absolute path is taken for the path below the root it
    // names (pathBelowRoot of the root as given or of its canonical path), where it lies
    // inside; otherwise every absolute path is refused.
    static HeldListRoot capture(const std::filesystem::path& root, const std::stop_token& stopToken,
                                bool absolutePathsInsideRoot = false);

    const ListRootIdentity& identity() const noexcept { return identity_; }

    // validateRootIdentity of the root as given: the path still leads to the folder captured.
    // fileShownInPlace: a file opened beneath the held folder was just shown by isStillAt to be
    // at its canonical path. Throws ListedPathError(rootChangedDuringVerification) and
    // CancellationError.
    void validate(const std::stop_token& stopToken, bool fileShownInPlace = false) const;

    // resolve followed by captureResolvedFileIdentity; for a plain listed path, the resolution
    // is finished by open or settleLinks. Throws ListedPathError, CancellationError,
    // SystemError for a file that is not there (ENOENT, ENOTDIR) and
    // HashServiceError(notRegularFile) for one that is not a regular file.
    LocatedFile locate(std::string_view relativePath, const std::stop_token& stopToken) const;

    // Opens the located file for reading beneath the held folder and proves it is the file
    // captured, unchanged. Where the listed path (relativePath) turns out to pass through a
    // link, it is resolved in full and file becomes what that gives, as locate would have.
    // Throws ListedPathError (pathChangedDuringVerification when a link took the place of a
    // folder or the file changed since capture; outsideRoot when a link leads out),
    // HashServiceError(notRegularFile), SystemError.
    OpenedFile open(LocatedFile& file, std::string_view relativePath) const;

    // What open settles about links, for a located file that is not read. Throws as open.
    void settleLinks(LocatedFile& file, std::string_view relativePath) const;

    // The snapshot of what the located path names now, or nothing when it no longer leads to
    // anything beneath the held folder without a link.
    std::optional<FileSnapshot> lookUp(const LocatedFile& file) const;

    // Whether the file open on handle, opened by open, is now at the located canonical path,
    // as the kernel records it: no folder on the way renamed, replaced or made a link since.
    // ownRecord: that record as the calling thread reads it (openForThisThread), if it has one.
    bool isStillAt(const LocatedFile& file, const FileHandle& handle,
                   const OpenFileLocations* ownRecord = nullptr) const noexcept;

    // validateResolvedFileIdentity and the repeated resolution of the listed path, with seen
    // the lookUp taken after reading (or nothing, to look up now). Throws
    // ListedPathError(pathChangedDuringVerification) and CancellationError.
    void checkStillLocated(std::string_view relativePath, const LocatedFile& file,
                           std::optional<FileSnapshot> seen,
                           const std::stop_token& stopToken) const;

private:
    // The first capture of a listed file in a run, or a repeated one that must find it again.
    enum class Capture { first, again };
    // Throws ListedPathError; at the first capture, SystemError for a file that is not there
    // and HashServiceError(notRegularFile) for one that is not a regular file.
    LocatedFile capturedAt(std::filesystem::path location, Capture capture) const;
    FileHandle openLocated(LocatedFile& file, std::string_view relativePath, int flags) const;
    bool matchesIdentity(const ListRootSnapshot& snapshot) const noexcept;
    // The listed path as it is resolved: below the root, for an absolute one that is accepted.
    // Throws ListedPathError (outsideRoot, rootFolderItself) for one outside. Only an
    // accepted absolute path is rewritten, into `storage`; any other is given back as it is.
    std::string_view belowRoot(std::string_view listedPath, std::string& storage) const;

    std::filesystem::path root_;  // as given, made absolute once
    ListRootIdentity identity_;
    std::string prefix_;  // the canonical path followed by "/"
    RootDirectory directory_;
    OpenFileLocations openFiles_;
    bool absolutePathsInsideRoot_ = false;
};

}  // namespace orlinde::ChecksumListService
