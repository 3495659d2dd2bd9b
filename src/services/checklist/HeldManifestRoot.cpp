#include "checklist/HeldManifestRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "UTF8Encoding.h"
#include "checklist/ChecksumManifest.h"
#include "io/StandardizedPath.h"
#include "io/SystemError.h"

namespace orlinde::ChecksumManifestService {
namespace {

using Path = std::filesystem::path;

[[noreturn]] void fail(ManifestPathError::Code code) {
    throw ManifestPathError(code);
}

// Texts whose UTF-8 form is exactly their bytes, without U+0000: the only ones the quick
// lookup takes. Anything else goes through resolve, which gives it its error.
bool hasPlainUtf8Form(const QString& text) {
    for (const QChar character : text) {
        if (character.isNull() || character.isSurrogate()) {
            return false;
        }
    }
    return true;
}

// The UTF-8 form of a text that hasPlainUtf8Form accepts, built in one pass.
std::string plainUtf8(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    forEachUTF8CodePoint(text, [&](const std::uint8_t* unit, std::size_t count) {
        bytes.append(reinterpret_cast<const char*>(unit), count);
        return true;
    });
    return bytes;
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

HeldManifestRoot HeldManifestRoot::capture(const Path& root, const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    if (root.empty() || root.native().find('\0') != std::string::npos) {
        fail(ManifestPathError::Code::invalidRoot);
    }
    HeldManifestRoot held;
    // Made absolute here once: the working folder does not change during a run.
    std::error_code error;
    held.root_ = standardized(root.is_absolute() ? root : std::filesystem::absolute(root, error));
    if (error) {
        fail(ManifestPathError::Code::invalidRoot);
    }
    held.identity_ = captureRootIdentity(held.root_, stopToken);
    try {
        held.directory_ = RootDirectory::open(held.identity_.canonicalPath);
    } catch (const SystemError&) {
        fail(ManifestPathError::Code::invalidRoot);
    }
    // The folder held must be the one whose identity was taken.
    ManifestRootSnapshot snapshot;
    try {
        snapshot = manifestRootSnapshot(held.directory_.handle());
    } catch (const SystemError&) {
        fail(ManifestPathError::Code::invalidRoot);
    }
    if (!snapshot.isDirectory || snapshot.device != held.identity_.device ||
        snapshot.inode != held.identity_.inode) {
        fail(ManifestPathError::Code::invalidRoot);
    }
    const std::string& canonical = held.identity_.canonicalPath.native();
    held.prefix_ = canonical.ends_with('/') ? canonical : canonical + "/";
    return held;
}

void HeldManifestRoot::validate(const std::stop_token& stopToken) const {
    throwIfCancelled(stopToken);
    // Where the root as given is its canonical path, one lookup that refuses every link shows
    // that the path is still canonical and finds the folder it names; anything unusual is
    // judged by the full check.
    if (root_.native() == identity_.canonicalPath.native()) {
        FileHandle folder(openWithoutLinks(root_, O_PATH | O_DIRECTORY));
        if (folder.isOpen()) {
            try {
                const ManifestRootSnapshot now = manifestRootSnapshot(folder);
                if (now.isDirectory && now.device == identity_.device &&
                    now.inode == identity_.inode && now.generation == identity_.generation &&
                    now.identitySeconds == identity_.identitySeconds &&
                    now.identityNanoseconds == identity_.identityNanoseconds) {
                    return;
                }
            } catch (const SystemError&) {
                // judged below
            }
        }
    }
    validateRootIdentity(root_, identity_, stopToken);
}

LocatedFile HeldManifestRoot::capturedAt(Path location) const {
    const std::string& text = location.native();
    if (text.size() <= prefix_.size() || !text.starts_with(prefix_)) {
        fail(ManifestPathError::Code::outsideRoot);
    }
    LocatedFile file;
    file.relative = text.substr(prefix_.size());
    struct stat status {};
    // Not following a final link: the location is canonical, so a link there now is a change.
    if (::fstatat(directory_.descriptor(), file.relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
        fail(ManifestPathError::Code::pathChangedDuringVerification);
    }
    file.identity.snapshot = FileSnapshot::fromStat(status);
    if (!file.identity.snapshot.isRegularFile) {
        fail(ManifestPathError::Code::pathChangedDuringVerification);
    }
    file.identity.canonicalPath = std::move(location);
    return file;
}

LocatedFile HeldManifestRoot::locate(const QString& relativePath,
                                     const std::stop_token& stopToken) const {
    throwIfCancelled(stopToken);
    // The common case first: the listed path, standardised, leads beneath the root through
    // existing folders without a single link. Then resolve would give exactly that path, and
    // the lookup of its last component is the capture.
    if (!relativePath.isEmpty() && !relativePath.startsWith(u'/') &&
        hasPlainUtf8Form(relativePath)) {
        std::string relative = plainUtf8(relativePath);
        bool inside = true;
        if (!isStandardRelative(relative)) {
            const Path literal = standardized(Path(prefix_ + relative));
            const std::string& text = literal.native();
            inside = text.size() > prefix_.size() && text.starts_with(prefix_);
            relative = inside ? text.substr(prefix_.size()) : std::string();
        }
        struct stat status {};
        bool plain = inside;
        for (std::size_t end = relative.find('/'); plain; end = relative.find('/', end + 1)) {
            const bool last = end == std::string::npos;
            const std::string step = last ? std::string() : relative.substr(0, end);
            if (::fstatat(directory_.descriptor(), last ? relative.c_str() : step.c_str(), &status,
                          AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISLNK(status.st_mode) || (!last && !S_ISDIR(status.st_mode))) {
                plain = false;
            }
            if (last) {
                break;
            }
        }
        if (plain) {
            LocatedFile file;
            file.identity.snapshot = FileSnapshot::fromStat(status);
            if (!file.identity.snapshot.isRegularFile) {
                fail(ManifestPathError::Code::pathChangedDuringVerification);
            }
            file.identity.canonicalPath = Path(prefix_ + relative);
            file.relative = std::move(relative);
            file.isListedSpelling = true;
            return file;
        }
    }
    return capturedAt(resolveInResolvedRoot(relativePath, identity_.canonicalPath));
}

OpenedFile HeldManifestRoot::open(const LocatedFile& file) const {
    FileHandle handle;
    try {
        // Never waits on a pipe, never takes a terminal.
        handle = directory_.openBeneath(file.relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    } catch (const SystemError& error) {
        if (error.errorNumber() == ELOOP || error.errorNumber() == EXDEV) {
            // A link took the place of a folder or of the file since it was captured.
            fail(ManifestPathError::Code::pathChangedDuringVerification);
        }
        throw;
    }
    FileSnapshot opened = fileSnapshot(handle);
    if (!opened.isRegularFile) {
        throw HashServiceError(HashServiceError::Code::notRegularFile);
    }
    if (opened != file.identity.snapshot) {
        fail(ManifestPathError::Code::pathChangedDuringVerification);
    }
    return {std::move(handle), opened};
}

std::optional<FileSnapshot> HeldManifestRoot::lookUp(const LocatedFile& file) const {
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

void HeldManifestRoot::checkStillLocated(const QString& relativePath, const LocatedFile& file,
                                         std::optional<FileSnapshot> seen,
                                         const std::stop_token& stopToken) const {
    throwIfCancelled(stopToken);
    if (!seen) {
        seen = lookUp(file);
    }
    if (!seen || *seen != file.identity.snapshot) {
        fail(ManifestPathError::Code::pathChangedDuringVerification);
    }
    // A path that went through links, or was read as a Windows path, is resolved again in
    // full; the plain spelling was just shown to lead to the same file without a link.
    if (!file.isListedSpelling &&
        resolveInResolvedRoot(relativePath, identity_.canonicalPath).native() !=
            file.identity.canonicalPath.native()) {
        fail(ManifestPathError::Code::pathChangedDuringVerification);
    }
}

}  // namespace orlinde::ChecksumManifestService
