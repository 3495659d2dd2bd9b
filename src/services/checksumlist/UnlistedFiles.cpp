#include "checksumlist/UnlistedFiles.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>

#include "Cancellation.h"
#include "checksumlist/ListedPaths.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumListService {
namespace {

// The listed path standardised below the root as verification standardises it (appended to
// the root's canonical path, then ".", "//" and ".." taken lexically), or nothing for one
// that is absolute or ends outside the root, which names no file beneath it.
std::optional<std::string> standardizedBelowRoot(std::string_view listed,
                                                 const std::string& prefix) {
    if (listed.empty() || listed.front() == '/') {
        return std::nullopt;
    }
    std::string joined = prefix;
    joined.append(listed);
    const std::string path = standardized(std::filesystem::path(std::move(joined))).native();
    if (path.size() <= prefix.size() || !path.starts_with(prefix)) {
        return std::nullopt;
    }
    return path.substr(prefix.size());
}

}  // namespace

UnlistedFiles findUnlistedFiles(const std::vector<ChecksumListEntry>& entries,
                                const std::filesystem::path& root,
                                const std::filesystem::path& listLocation,
                                std::stop_token stopToken, bool absolutePathsInsideRoot) {
    return findUnlistedFilesOf(
        [&entries](const std::function<void(std::string_view)>& visit) {
            for (const ChecksumListEntry& entry : entries) {
                visit(entry.relativePath);
            }
        },
        root, listLocation, std::move(stopToken), absolutePathsInsideRoot);
}

UnlistedFiles findUnlistedFilesOf(const ListedPaths& listedPaths, const std::filesystem::path& root,
                                  const std::filesystem::path& listLocation,
                                  std::stop_token stopToken, bool absolutePathsInsideRoot) {
    const ListRootIdentity identity = captureRootIdentity(root, stopToken);
    struct stat list {};
    const bool listFound = ::stat(listLocation.c_str(), &list) == 0;

    std::vector<FolderWalk::WalkedFile> walked;
    UnlistedFiles result;
    result.walked = identity.canonicalPath;
    try {
        result.walk = FolderWalk::walk(
            identity.canonicalPath,
            [&](const FolderWalk::WalkedFile& file) {
                if (!listFound || file.device != static_cast<std::uint64_t>(list.st_dev) ||
                    file.inode != static_cast<std::uint64_t>(list.st_ino)) {
                    walked.push_back(file);
                }
                return true;
            },
            stopToken);
    } catch (const SystemError&) {
        throw ListedPathError(ListedPathError::Code::rootChangedDuringVerification);
    }
    // Names read beneath a folder that was moved or replaced meanwhile are not its names.
    validateRootIdentity(root, identity, stopToken);

    const std::string& canonical = identity.canonicalPath.native();
    const std::string prefix = canonical.ends_with('/') ? canonical : canonical + "/";
    std::vector<std::string> relative;
    relative.reserve(walked.size());
    for (const FolderWalk::WalkedFile& file : walked) {
        relative.push_back(file.path.native().substr(prefix.size()));
    }
    const std::unordered_set<std::string_view> present(relative.begin(), relative.end());

    std::error_code noWorkingFolder;
    const std::filesystem::path givenRoot =
        standardized(root.is_absolute() ? root : std::filesystem::absolute(root, noWorkingFolder));
    // The files found that no entry named yet: a list far longer than the tree costs no more.
    std::unordered_set<std::string_view> unnamed = present;
    listedPaths([&](std::string_view relativePath) {
        throwIfCancelled(stopToken);
        if (unnamed.empty()) {
            return;
        }
        std::optional<std::string> below;
        if (absolutePathsInsideRoot && relativePath.starts_with('/')) {
            below = pathBelowRoot(relativePath, givenRoot);
            if (!below) {
                below = pathBelowRoot(relativePath, identity.canonicalPath);
            }
            if (!below) {
                return;
            }
        }
        const std::string_view bytes = below ? std::string_view(*below) : relativePath;
        std::optional<std::string> path = standardizedBelowRoot(bytes, prefix);
        if ((!path || !present.contains(*path)) && bytes.find('\\') != std::string_view::npos) {
            // Read as a Windows path, as resolution reads a name that is not there as written.
            std::string alternative(bytes);
            std::replace(alternative.begin(), alternative.end(), '\\', '/');
            path = standardizedBelowRoot(alternative, prefix);
        }
        if (path) {
            unnamed.erase(*path);
        }
    });
    // Decided before any path moves: the set views the paths.
    std::vector<bool> unlisted(relative.size());
    for (std::size_t i = 0; i < relative.size(); ++i) {
        unlisted[i] = unnamed.contains(relative[i]);
    }
    for (std::size_t i = 0; i < relative.size(); ++i) {
        if (unlisted[i]) {
            result.paths.push_back(std::move(relative[i]));
        }
    }
    return result;
}

}  // namespace orlinde::ChecksumListService
