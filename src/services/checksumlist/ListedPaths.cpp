#include "checksumlist/ListedPaths.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Cancellation.h"
#include "checksumlist/ChecksumList.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumListService {
namespace {

using Path = std::filesystem::path;

// The kernel gives up after as many links in one lookup (MAXSYMLINKS).
constexpr int maxSymbolicLinks = 40;

[[noreturn]] void fail(ListedPathError::Code code) {
    throw ListedPathError(code);
}

bool containsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// A NUL would end the name at the system call: what the kernel sees would be another file.
std::string_view exactBytes(std::string_view path) {
    if (containsNul(path)) {
        fail(ListedPathError::Code::invalidPath);
    }
    return path;
}

// Appends text to a path as components; an absolute text is not allowed to replace the path,
// as std::filesystem::operator/ would.
Path appended(const Path& base, std::string_view text) {
    std::string joined = base.native();
    if (joined.empty() || joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(text);
    return Path(std::move(joined));
}

bool isInside(const std::string& location, const std::string& prefix) {
    return location.size() > prefix.size() && location.starts_with(prefix);
}

bool hasParentComponent(const Path& location) {
    for (const std::string& part : pathComponents(location.native())) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

ListRootSnapshot rootSnapshotFromStat(const struct stat& status) {
    ListRootSnapshot snapshot;
    snapshot.device = static_cast<std::uint64_t>(status.st_dev);
    snapshot.inode = static_cast<std::uint64_t>(status.st_ino);
    snapshot.isDirectory = S_ISDIR(status.st_mode);
    return snapshot;
}

}  // namespace

ListedFileContentIdentity ListedFileContentIdentity::fromSnapshot(
    const FileSnapshot& snapshot) noexcept {
    return {snapshot.device,
            snapshot.inode,
            snapshot.fileSize,
            snapshot.modifiedSeconds,
            snapshot.modifiedNanoseconds,
            snapshot.changedSeconds,
            snapshot.changedNanoseconds};
}

std::size_t ListedFileContentIdentityHash::operator()(
    const ListedFileContentIdentity& identity) const noexcept {
    // The inode tells files apart and the times tell apart the states of one file; the
    // fields are folded independently and spread by one multiplication, whose well-mixed
    // high half the digest cache folds into the bits it indexes by.
    const auto bits = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };
    const std::uint64_t folded =
        identity.inode ^ (identity.device << 32) ^ bits(identity.fileSize) ^
        (bits(identity.modifiedSeconds) << 16) ^ (bits(identity.modifiedNanoseconds) << 32) ^
        (bits(identity.changedSeconds) << 48) ^ bits(identity.changedNanoseconds);
    return static_cast<std::size_t>(folded * 0x9e3779b97f4a7c15ULL);
}

namespace {

// The target of a link, read without the lstat that std::filesystem::read_symlink takes
// first. Nothing when it cannot be read.
std::optional<std::string> linkTarget(const std::string& link) {
    std::string target(256, '\0');
    while (true) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Replaces every existing link among the pending components by its target, starting from
// resolved: an existing folder without links ("" for "/"), so ".." there is the real parent.
// When parentOfLast is given it receives what the same walk gives for all pending components
// but the last, which saves walking that path a second time.
std::string walkResolvingLinks(std::string resolved, std::deque<std::string> pending,
                               std::string* parentOfLast) {
    int linksFollowed = 0;
    bool parentTaken = parentOfLast == nullptr;
    // Once a component cannot be looked up the rest is kept as written: it names nothing now.
    const auto keepRestAsWritten = [&] {
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (!parentTaken && i + 1 == pending.size()) {
                *parentOfLast = resolved;
                parentTaken = true;
            }
            if (pending[i] != ".") {
                resolved.append("/").append(pending[i]);
            }
        }
        pending.clear();
    };

    while (!pending.empty()) {
        // Link targets are put in front, so a single pending component is the last one.
        if (!parentTaken && pending.size() == 1) {
            *parentOfLast = resolved;
            parentTaken = true;
        }
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        std::string next = resolved + "/" + part;
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            resolved = std::move(next);
            keepRestAsWritten();
            break;
        }
        if (S_ISLNK(status.st_mode)) {
            const std::optional<std::string> target = linkTarget(next);
            if (!target || ++linksFollowed > maxSymbolicLinks) {
                // A loop or an unreadable link resolves to nothing, as it does for the kernel.
                resolved = std::move(next);
                keepRestAsWritten();
                break;
            }
            const std::vector<std::string> targetParts = pathComponents(*target);
            pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
            if (target->starts_with('/')) {
                resolved.clear();
            }
            continue;
        }
        resolved = std::move(next);
        if (!S_ISDIR(status.st_mode) && !pending.empty()) {
            keepRestAsWritten();
            break;
        }
    }
    if (!parentTaken) {
        *parentOfLast = resolved;
    }
    return resolved;
}

Path pathOrRoot(std::string text) {
    return text.empty() ? Path("/") : Path(std::move(text));
}

}  // namespace

Path resolvingSymbolicLinks(const Path& location) {
    Path start = location;
    if (!start.is_absolute()) {
        std::error_code error;
        start = std::filesystem::absolute(location, error);
        if (error) {
            throw SystemError(error.value());
        }
    }
    const std::vector<std::string> initial = pathComponents(standardized(start).native());
    return pathOrRoot(
        walkResolvingLinks({}, std::deque<std::string>(initial.begin(), initial.end()), nullptr));
}

bool isWindowsAbsoluteDrivePath(std::string_view path) noexcept {
    if (path.size() < 3) {
        return false;
    }
    const char letter = path[0];
    const char separator = path[2];
    const bool isAsciiLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return isAsciiLetter && path[1] == ':' && (separator == '/' || separator == '\\');
}

bool finalPathEntryMayExist(const Path& location) noexcept {
    if (location.empty() || containsNul(location.native())) {
        return true;
    }
    struct stat status {};
    if (::lstat(location.c_str(), &status) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

Path resolveContained(std::string_view candidatePath, const Path& rootPath) {
    const std::string_view bytes = exactBytes(candidatePath);
    const Path target = standardized(appended(rootPath, bytes));
    const std::string& root = rootPath.native();
    const std::string prefix = root.ends_with('/') ? root : root + "/";

    Path parent;
    Path result;
    if (isInside(target.native(), prefix) && rootPath.is_absolute()) {
        // The root is resolved already: only the components below it are walked, once for
        // the target and its parent together.
        const std::vector<std::string> below =
            pathComponents(std::string_view(target.native()).substr(prefix.size()));
        std::string parentText;
        result = pathOrRoot(
            walkResolvingLinks(root.ends_with('/') ? root.substr(0, root.size() - 1) : root,
                               std::deque<std::string>(below.begin(), below.end()), &parentText));
        parent = pathOrRoot(std::move(parentText));
    } else {
        parent = resolvingSymbolicLinks(target.parent_path());
        result = resolvingSymbolicLinks(target);
    }
    if (result.native() == root) {
        fail(ListedPathError::Code::rootFolderItself);
    }
    // A ".." left in the result follows a component that does not exist yet; where it would
    // lead once that component appears cannot be known now.
    const bool parentInside = parent.native() == root || isInside(parent.native(), prefix);
    if (!parentInside || !isInside(result.native(), prefix) || hasParentComponent(result)) {
        fail(ListedPathError::Code::outsideRoot);
    }
    return result;
}

std::optional<std::string> pathBelowRoot(std::string_view absolutePath, const Path& rootPath) {
    if (!absolutePath.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= absolutePath.size()) {
        std::size_t end = absolutePath.find('/', start);
        if (end == std::string_view::npos) {
            end = absolutePath.size();
        }
        const std::string_view part = absolutePath.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    const std::vector<std::string> rootParts = pathComponents(rootPath.native());
    if (parts.size() < rootParts.size()) {
        return std::nullopt;
    }
    // Compared on their bytes, as the file system compares names.
    if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
        return std::nullopt;
    }
    std::string below;
    for (std::size_t i = rootParts.size(); i < parts.size(); ++i) {
        if (!below.empty()) {
            below.push_back('/');
        }
        below.append(parts[i]);
    }
    return below;
}

Path resolve(std::string_view relativePath, const Path& root) {
    if (relativePath.empty()) {
        fail(ListedPathError::Code::emptyPath);
    }
    exactBytes(relativePath);
    if (relativePath.starts_with('/')) {
        fail(ListedPathError::Code::absolutePath);
    }
    if (root.empty() || containsNul(root.native())) {
        fail(ListedPathError::Code::invalidRoot);
    }
    return resolveInResolvedRoot(relativePath, resolvingSymbolicLinks(root));
}

Path resolveInResolvedRoot(std::string_view relativePath, const Path& rootPath) {
    if (relativePath.empty()) {
        fail(ListedPathError::Code::emptyPath);
    }
    const std::string_view bytes = exactBytes(relativePath);
    if (relativePath.starts_with('/')) {
        fail(ListedPathError::Code::absolutePath);
    }
    const Path candidate = standardized(appended(rootPath, bytes));
    Path resolved = resolveContained(relativePath, rootPath);
    if (finalPathEntryMayExist(candidate)) {
        return resolved;
    }

    // The literal name does not exist: read it as a path written on Windows.
    if (relativePath.starts_with('\\') || isWindowsAbsoluteDrivePath(relativePath)) {
        fail(ListedPathError::Code::absolutePath);
    }
    if (relativePath.find('\\') != std::string_view::npos) {
        std::string alternative(relativePath);
        std::replace(alternative.begin(), alternative.end(), '\\', '/');
        Path alternativeResolved = resolveContained(alternative, rootPath);
        struct stat status {};
        if (::stat(alternativeResolved.c_str(), &status) == 0) {
            return alternativeResolved;
        }
    }
    return resolved;
}

namespace {

ListRootSnapshot rootSnapshotFromStatx(const struct statx& status) {
    ListRootSnapshot snapshot;
    snapshot.device =
        static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor));
    snapshot.inode = status.stx_ino;
    snapshot.isDirectory = S_ISDIR(status.stx_mode);
    // Without a birth time the identity rests on device and inode alone. The status-change
    // time is no substitute here: it moves whenever an entry is added to or removed from the
    // folder, and the root's contents may change during a run.
    const bool hasBirthTime = (status.stx_mask & STATX_BTIME) != 0 &&
                              (status.stx_btime.tv_sec != 0 || status.stx_btime.tv_nsec != 0);
    if (hasBirthTime) {
        snapshot.identitySeconds = status.stx_btime.tv_sec;
        snapshot.identityNanoseconds = status.stx_btime.tv_nsec;
    }
    return snapshot;
}

// statx of a path, or of the descriptor itself when the path is empty.
ListRootSnapshot rootSnapshotAt(int directory, const char* path, int flags) {
    struct statx status {};
    if (::statx(directory, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &status) != 0) {
        if (errno != ENOSYS) {
            throwSystemError();
        }
        // A kernel or sandbox without statx: no birth time, as on a file system without one.
        struct stat fallback {};
        if (::fstatat(directory, path, &fallback, flags) != 0) {
            throwSystemError();
        }
        return rootSnapshotFromStat(fallback);
    }
    return rootSnapshotFromStatx(status);
}

}  // namespace

ListRootSnapshot manifestRootSnapshot(const Path& location) {
    if (location.empty() || containsNul(location.native())) {
        throw SystemError(EINVAL);
    }
    return rootSnapshotAt(AT_FDCWD, location.c_str(), 0);
}

ListRootSnapshot manifestRootSnapshot(const FileHandle& folder) {
    return rootSnapshotAt(folder.descriptor(), "", AT_EMPTY_PATH);
}

ListRootIdentity captureRootIdentity(const Path& root, const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    if (root.empty() || containsNul(root.native())) {
        fail(ListedPathError::Code::invalidRoot);
    }
    ListRootIdentity identity;
    ListRootSnapshot snapshot;
    try {
        identity.canonicalPath = resolvingSymbolicLinks(root);
        snapshot = manifestRootSnapshot(identity.canonicalPath);
    } catch (const SystemError&) {
        fail(ListedPathError::Code::invalidRoot);
    }
    if (!snapshot.isDirectory) {
        fail(ListedPathError::Code::invalidRoot);
    }
    identity.device = snapshot.device;
    identity.inode = snapshot.inode;
    identity.identitySeconds = snapshot.identitySeconds;
    identity.identityNanoseconds = snapshot.identityNanoseconds;
    return identity;
}

void validateRootIdentity(const Path& root, const ListRootIdentity& expected,
                          const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    if (root.empty() || containsNul(root.native())) {
        fail(ListedPathError::Code::rootChangedDuringVerification);
    }
    ListRootSnapshot snapshot;
    try {
        const Path canonical = resolvingSymbolicLinks(root);
        if (canonical.native() != expected.canonicalPath.native()) {
            fail(ListedPathError::Code::rootChangedDuringVerification);
        }
        snapshot = manifestRootSnapshot(canonical);
    } catch (const SystemError&) {
        fail(ListedPathError::Code::rootChangedDuringVerification);
    }
    if (!snapshot.isDirectory || snapshot.device != expected.device ||
        snapshot.inode != expected.inode || snapshot.identitySeconds != expected.identitySeconds ||
        snapshot.identityNanoseconds != expected.identityNanoseconds) {
        fail(ListedPathError::Code::rootChangedDuringVerification);
    }
}

ListedFileIdentity captureResolvedFileIdentity(const Path& location,
                                               const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    if (location.empty() || containsNul(location.native())) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    ListedFileIdentity identity;
    try {
        identity.canonicalPath = resolvingSymbolicLinks(location);
        identity.snapshot = fileSnapshot(identity.canonicalPath);
    } catch (const SystemError&) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    if (!identity.snapshot.isRegularFile) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    return identity;
}

void validateResolvedFileIdentity(const Path& location, const ListedFileIdentity& expected,
                                  const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    if (location.empty() || containsNul(location.native())) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    try {
        if (resolvingSymbolicLinks(location).native() != expected.canonicalPath.native() ||
            fileSnapshot(expected.canonicalPath) != expected.snapshot) {
            fail(ListedPathError::Code::pathChangedDuringVerification);
        }
    } catch (const SystemError&) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
}

}  // namespace orlinde::ChecksumListService
