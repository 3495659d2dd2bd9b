#include "checksumlist/HeldListRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "checksumlist/ChecksumList.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumListService {
namespace {

using Path = std::filesystem::path;

[[noreturn]] void fail(ListedPathError::Code code) {
    throw ListedPathError(code);
}

// A path with a NUL byte is left to resolve, which gives it its error.
bool hasNoNul(std::string_view path) {
    return path.find('\0') == std::string_view::npos;
}

// A relative path with no empty, "." or ".." component: appended to a standardised folder
// it is standardised already. Most listed paths are, and spare the general standardisation.
bool isStandardRelative(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

}  // namespace

HeldListRoot HeldListRoot::capture(const Path& root, const std::stop_token& stopToken,
                                   bool absolutePathsInsideRoot) {
    throwIfCancelled(stopToken);
    if (root.empty() || root.native().find('\0') != std::string::npos) {
        fail(ListedPathError::Code::invalidRoot);
    }
    HeldListRoot held;
    // Made absolute here once: the working folder does not change during a run.
    std::error_code error;
    held.root_ = standardized(root.is_absolute() ? root : std::filesystem::absolute(root, error));
    if (error) {
        fail(ListedPathError::Code::invalidRoot);
    }
    held.identity_ = captureRootIdentity(held.root_, stopToken);
    try {
        held.directory_ = RootDirectory::open(held.identity_.canonicalPath);
    } catch (const SystemError&) {
        fail(ListedPathError::Code::invalidRoot);
    }
    // The folder held must be the one whose identity was taken.
    ListRootSnapshot snapshot;
    try {
        snapshot = manifestRootSnapshot(held.directory_.handle());
    } catch (const SystemError&) {
        fail(ListedPathError::Code::invalidRoot);
    }
    if (!snapshot.isDirectory || snapshot.device != held.identity_.device ||
        snapshot.inode != held.identity_.inode) {
        fail(ListedPathError::Code::invalidRoot);
    }
    const std::string& canonical = held.identity_.canonicalPath.native();
    held.prefix_ = canonical.ends_with('/') ? canonical : canonical + "/";
    held.openFiles_ = OpenFileLocations::open();
    held.absolutePathsInsideRoot_ = absolutePathsInsideRoot;
    return held;
}

std::string_view HeldListRoot::belowRoot(std::string_view listedPath, std::string& storage) const {
    if (!absolutePathsInsideRoot_ || !listedPath.starts_with('/')) {
        return listedPath;
    }
    // The root as given is how the list's writer most likely walked to it; its canonical path
    // is where links on the way lead.
    std::optional<std::string> below = pathBelowRoot(listedPath, root_);
    if (!below) {
        below = pathBelowRoot(listedPath, identity_.canonicalPath);
    }
    if (!below) {
        fail(ListedPathError::Code::outsideRoot);
    }
    if (below->empty()) {
        fail(ListedPathError::Code::rootFolderItself);
    }
    storage = std::move(*below);
    return storage;
}

bool HeldListRoot::matchesIdentity(const ListRootSnapshot& now) const noexcept {
    return now.isDirectory && now.device == identity_.device && now.inode == identity_.inode &&
           now.identitySeconds == identity_.identitySeconds &&
           now.identityNanoseconds == identity_.identityNanoseconds;
}

void HeldListRoot::validate(const std::stop_token& stopToken, bool fileShownInPlace) const {
    throwIfCancelled(stopToken);
    // Where the root as given is its canonical path, one lookup that finds the held folder
    // there is enough once no component of that path can be a link; anything unusual is
    // judged by the full check.
    if (root_.native() == identity_.canonicalPath.native()) {
        try {
            if (fileShownInPlace) {
                // A file beneath the held folder is, by the kernel's record, at the canonical
                // path through the folders themselves: each component of the root's path is a
                // folder there, not a link, and the lookup that follows them finds the held
                // folder unless another took its place.
                if (matchesIdentity(manifestRootSnapshot(identity_.canonicalPath))) {
                    return;
                }
            } else {
                // One lookup that refuses every link shows the path still canonical and finds
                // the folder it names.
                FileHandle folder(openWithoutLinks(root_, O_PATH | O_DIRECTORY));
                if (folder.isOpen() && matchesIdentity(manifestRootSnapshot(folder))) {
                    return;
                }
            }
        } catch (const SystemError&) {
            // judged below
        }
    }
    validateRootIdentity(root_, identity_, stopToken);
}

LocatedFile HeldListRoot::capturedAt(Path location, Capture capture) const {
    const std::string& text = location.native();
    if (text.size() <= prefix_.size() || !text.starts_with(prefix_)) {
        fail(ListedPathError::Code::outsideRoot);
    }
    LocatedFile file;
    file.relative = text.substr(prefix_.size());
    struct stat status {};
    // Not following a final link: the location is canonical, so a link there now is a change.
    if (::fstatat(directory_.descriptor(), file.relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
        // At the first capture, what is not there was never there in this run: the system
        // says what it is. Later, it vanished since it was captured.
        if (capture == Capture::first) {
            throwSystemError();
        }
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    file.identity.snapshot = FileSnapshot::fromStat(status);
    if (!file.identity.snapshot.isRegularFile) {
        if (capture == Capture::first) {
            throw HashServiceError(HashServiceError::Code::notRegularFile);
        }
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    file.identity.canonicalPath = std::move(location);
    return file;
}

LocatedFile HeldListRoot::locate(std::string_view listedPath,
                                 const std::stop_token& stopToken) const {
    throwIfCancelled(stopToken);
    std::string storage;
    const std::string_view relativePath = belowRoot(listedPath, storage);
    // The common case first: the listed path, standardised, names a regular file beneath the
    // root. One lookup captures it; whether a link lies on the way is settled when the file is
    // opened beneath the held folder, which refuses every link. When there is none, resolve
    // would give exactly this path.
    if (!relativePath.empty() && !relativePath.starts_with('/') && hasNoNul(relativePath)) {
        std::string relative(relativePath);
        bool inside = true;
        if (!isStandardRelative(relative)) {
            const Path literal = standardized(Path(prefix_ + relative));
            const std::string& text = literal.native();
            inside = text.size() > prefix_.size() && text.starts_with(prefix_);
            relative = inside ? text.substr(prefix_.size()) : std::string();
        }
        struct stat status {};
        // Not following a final link: a listed link is resolved in full below.
        if (inside &&
            ::fstatat(directory_.descriptor(), relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            S_ISREG(status.st_mode)) {
            LocatedFile file;
            file.identity.snapshot = FileSnapshot::fromStat(status);
            file.identity.canonicalPath = Path(prefix_ + relative);
            file.relative = std::move(relative);
            file.isListedSpelling = true;
            file.linksUnchecked = true;
            return file;
        }
    }
    return capturedAt(resolveInResolvedRoot(relativePath, identity_.canonicalPath), Capture::first);
}

FileHandle HeldListRoot::openLocated(LocatedFile& file, std::string_view listedPath,
                                     int flags) const {
    if (file.linksUnchecked) {
        std::string storage;
        const std::string_view relativePath = belowRoot(listedPath, storage);
        try {
            FileHandle handle = directory_.openBeneath(file.relative, flags);
            file.linksUnchecked = false;  // the lookup just refused every link
            return handle;
        } catch (const SystemError& error) {
            const int refused = error.errorNumber();
            if (refused == ENOENT || refused == ENOTDIR) {
                fail(ListedPathError::Code::pathChangedDuringVerification);  // gone since
            }
            if (refused != ELOOP && refused != EXDEV && refused != EAGAIN && refused != ENOSYS) {
                throw;
            }
        }
        // The kernel would not look the path up without a link. Most often that link was
        // there when the file was captured: then the same lookup still finds the same file,
        // and the path is resolved link by link as it always is. Otherwise a link took the
        // place of a folder or of the file since.
        struct stat status {};
        if (::fstatat(directory_.descriptor(), file.relative.c_str(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0 ||
            FileSnapshot::fromStat(status) != file.identity.snapshot) {
            fail(ListedPathError::Code::pathChangedDuringVerification);
        }
        LocatedFile resolved = capturedAt(
            resolveInResolvedRoot(relativePath, identity_.canonicalPath), Capture::again);
        if (resolved.identity.snapshot != file.identity.snapshot) {
            fail(ListedPathError::Code::pathChangedDuringVerification);
        }
        file = std::move(resolved);
    }
    try {
        return directory_.openBeneath(file.relative, flags);
    } catch (const SystemError& error) {
        if (error.errorNumber() == ELOOP || error.errorNumber() == EXDEV ||
            error.errorNumber() == ENOENT || error.errorNumber() == ENOTDIR) {
            // A link took the place of a folder or of the file since it was captured, or the
            // file or a folder on its way went away.
            fail(ListedPathError::Code::pathChangedDuringVerification);
        }
        throw;
    }
}

OpenedFile HeldListRoot::open(LocatedFile& file, std::string_view relativePath) const {
    // Never waits on a pipe, never takes a terminal.
    FileHandle handle = openLocated(file, relativePath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    FileSnapshot opened = fileSnapshot(handle);
    if (!opened.isRegularFile) {
        throw HashServiceError(HashServiceError::Code::notRegularFile);
    }
    if (opened != file.identity.snapshot) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    return {std::move(handle), opened};
}

void HeldListRoot::settleLinks(LocatedFile& file, std::string_view relativePath) const {
    if (file.linksUnchecked) {
        openLocated(file, relativePath, O_PATH);
    }
}

bool HeldListRoot::isStillAt(const LocatedFile& file, const FileHandle& handle,
                             const OpenFileLocations* ownRecord) const noexcept {
    if (file.linksUnchecked) {
        return false;
    }
    const OpenFileLocations& record =
        ownRecord != nullptr && ownRecord->isAvailable() ? *ownRecord : openFiles_;
    return record.isAt(handle, file.identity.canonicalPath.native());
}

std::optional<FileSnapshot> HeldListRoot::lookUp(const LocatedFile& file) const {
    if (file.relative.find('/') == std::string::npos) {
        // One component below the held folder: nothing between them could have turned into
        // a link, and the component itself is looked at without following it.
        struct stat status {};
        if (::fstatat(directory_.descriptor(), file.relative.c_str(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(status.st_mode)) {
            return std::nullopt;
        }
        return FileSnapshot::fromStat(status);
    }
    try {
        return fileSnapshot(directory_.openBeneath(file.relative, O_PATH));
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

void HeldListRoot::checkStillLocated(std::string_view relativePath, const LocatedFile& file,
                                     std::optional<FileSnapshot> seen,
                                     const std::stop_token& stopToken) const {
    throwIfCancelled(stopToken);
    if (!seen) {
        seen = lookUp(file);
    }
    if (!seen || *seen != file.identity.snapshot) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
    // A path that went through links, or was read as a Windows path, is resolved again in
    // full; the plain spelling was just shown to lead to the same file without a link.
    std::string storage;
    if (!file.isListedSpelling &&
        resolveInResolvedRoot(belowRoot(relativePath, storage), identity_.canonicalPath).native() !=
            file.identity.canonicalPath.native()) {
        fail(ListedPathError::Code::pathChangedDuringVerification);
    }
}

}  // namespace orlinde::ChecksumListService
