#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include <QString>

#include "checklist/ManifestPaths.h"
#include "io/GuardedReading.h"
#include "io/RootDirectory.h"

// The root folder of one verification run, held open from the capture of its identity to the
// end of the run. Listed files are resolved with the rules of ManifestPaths.h, but opened
// beneath the held folder along their canonical path, never through a symbolic link: a folder
// inside the root that is swapped for a link to the outside at any moment cannot make a file
// outside the root be read.
namespace orlinde::ChecksumManifestService {

// A listed file resolved inside the root, with its identity captured.
struct LocatedFile {
    std::string relative;  // the canonical path below the root; no links, no "." or ".."
    // Its canonical path is the location resolve gives: absolute, canonical.
    ManifestResolvedFileIdentity identity;
    // The listed spelling itself, standardised, names the file without any link; then the
    // lookup that shows the path still free of links also shows it resolves to the same file.
    bool isListedSpelling = false;
};

class HeldManifestRoot {
public:
    // captureRootIdentity, and the folder held open. Throws ManifestPathError(invalidRoot)
    // and CancellationError.
    static HeldManifestRoot capture(const std::filesystem::path& root,
                                    const std::stop_token& stopToken);

    const ManifestRootIdentity& identity() const noexcept { return identity_; }

    // validateRootIdentity of the root as given: the path still leads to the folder captured.
    // Throws ManifestPathError(rootChangedDuringVerification) and CancellationError.
    void validate(const std::stop_token& stopToken) const;

    // resolve followed by captureResolvedFileIdentity. Throws ManifestPathError and
    // CancellationError.
    LocatedFile locate(const QString& relativePath, const std::stop_token& stopToken) const;

    // Opens the located file for reading beneath the held folder and proves it is the file
    // captured, unchanged. Throws ManifestPathError(pathChangedDuringVerification) when a link
    // took the place of a folder or the file changed since capture,
    // HashServiceError(notRegularFile), SystemError.
    OpenedFile open(const LocatedFile& file) const;

    // The snapshot of what the located path names now, or nothing when it no longer leads to
    // anything beneath the held folder without a link.
    std::optional<FileSnapshot> lookUp(const LocatedFile& file) const;

    // validateResolvedFileIdentity and the repeated resolution of the listed path, with seen
    // the lookUp taken after reading (or nothing, to look up now). Throws
    // ManifestPathError(pathChangedDuringVerification) and CancellationError.
    void checkStillLocated(const QString& relativePath, const LocatedFile& file,
                           std::optional<FileSnapshot> seen,
                           const std::stop_token& stopToken) const;

private:
    LocatedFile capturedAt(std::filesystem::path location) const;

    std::filesystem::path root_;  // as given, made absolute once
    ManifestRootIdentity identity_;
    std::string prefix_;  // the canonical path followed by "/"
    RootDirectory directory_;
};

}  // namespace orlinde::ChecksumManifestService
