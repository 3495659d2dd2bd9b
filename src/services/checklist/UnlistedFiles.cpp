/*
 * Finds the files beneath a root folder that no entry of a checksum list names. The root's
 * identity is captured before the folder walk and validated after it, so the names gathered belong
 * to one unchanged folder. Walked and listed paths are then brought to the same form, bytes
 * relative to the canonical root, and the walked ones without a listed counterpart are returned in
 * the order the walk gave them.
 */
#include "checklist/UnlistedFiles.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>

#include "Cancellation.h"
#include "checklist/ManifestPaths.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumManifestService {
namespace {

// The listed path standardised below the root as verification standardises it (appended to
// the root's canonical path, then ".", "//" and ".." taken lexically), or nothing for one
// that is absolute or ends outside the root, which names no file beneath it.
std::optional<std::string> standardizedBelowRoot(const std::string& listed,
                                                 const std::string& prefix) {
    if (listed.empty() || listed.front() == '/') {
        return std::nullopt;
    }
    const std::string path = standardized(std::filesystem::path(prefix + listed)).native();
    // With the prefix "/data/", "sub/../b" becomes "/data/b" and yields "b", while "../x" becomes
    // "/x" and is refused. The closing slash keeps "/database/x" from passing as a file of
    // "/data".
    if (path.size() <= prefix.size() || !path.starts_with(prefix)) {
        return std::nullopt;
    }
    return path.substr(prefix.size());
}

}  // namespace

UnlistedFiles findUnlistedFiles(const std::vector<ChecksumManifestEntry>& entries,
                                const std::filesystem::path& root,
                                const std::filesystem::path& listLocation,
                                std::stop_token stopToken, bool absolutePathsInsideRoot) {
    const ManifestRootIdentity identity = captureRootIdentity(root, stopToken);
    struct stat list {};
    const bool listFound = ::stat(listLocation.c_str(), &list) == 0;

    std::vector<FolderWalk::WalkedFile> walked;
    UnlistedFiles result;
    result.walked = identity.canonicalPath;
    try {
        result.walk = FolderWalk::walk(
            identity.canonicalPath,
            [&](const FolderWalk::WalkedFile& file) {
                // The list itself is left out by device and inode, so another hard link to it is
                // left out as well. If stat failed, every walked file is kept.
                if (!listFound || file.device != static_cast<std::uint64_t>(list.st_dev) ||
                    file.inode != static_cast<std::uint64_t>(list.st_ino)) {
                    walked.push_back(file);
                }
                return true;
            },
            stopToken);
    } catch (const SystemError&) {
        throw ManifestPathError(ManifestPathError::Code::rootChangedDuringVerification);
    }
    // Names read beneath a folder that was moved or replaced meanwhile are not its names.
    validateRootIdentity(root, identity, stopToken);

    const std::string& canonical = identity.canonicalPath.native();
    // A root of "/" already ends in the slash; a second one would make the substr below cut off
    // the first byte of each name.
    const std::string prefix = canonical.ends_with('/') ? canonical : canonical + "/";
    std::vector<std::string> relative;
    relative.reserve(walked.size());
    for (const FolderWalk::WalkedFile& file : walked) {
        relative.push_back(file.path.native().substr(prefix.size()));
    }
    // These views point into the strings of relative, which must stay untouched until the last
    // lookup here; the closing loop moves them out only afterwards.
    const std::unordered_set<std::string_view> present(relative.begin(), relative.end());

    std::error_code noWorkingFolder;
    const std::filesystem::path givenRoot =
        standardized(root.is_absolute() ? root : std::filesystem::absolute(root, noWorkingFolder));
    std::unordered_set<std::string> named;
    for (const ChecksumManifestEntry& entry : entries) {
        throwIfCancelled(stopToken);
        std::optional<QString> below;
        if (absolutePathsInsideRoot && entry.relativePath.startsWith(u'/')) {
            // The root as given is tried before its canonical path, since the two differ when it
            // was reached through a symbolic link. An absolute path below neither names nothing in
            // this folder.
            below = pathBelowRoot(entry.relativePath, givenRoot);
            if (!below) {
                below = pathBelowRoot(entry.relativePath, identity.canonicalPath);
            }
            if (!below) {
                continue;
            }
        }
        const std::optional<std::string> bytes =
            listedPathBytes(below ? *below : entry.relativePath);
        if (!bytes) {
            continue;
        }
        std::optional<std::string> path = standardizedBelowRoot(*bytes, prefix);
        // A name present as written wins, so a file whose name really holds a backslash is still
        // matched; otherwise "sub\a" is tried as "sub/a".
        if ((!path || !present.contains(*path)) && bytes->find('\\') != std::string::npos) {
            // Read as a Windows path, as resolution reads a name that is not there as written.
            std::string alternative = *bytes;
            std::replace(alternative.begin(), alternative.end(), '\\', '/');
            path = standardizedBelowRoot(alternative, prefix);
        }
        if (path) {
            named.insert(std::move(*path));
        }
    }
    for (std::string& path : relative) {
        if (!named.contains(path)) {
            result.paths.push_back(std::move(path));
        }
    }
    return result;
}

}  // namespace orlinde::ChecksumManifestService
