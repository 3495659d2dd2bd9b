/*
 * Turns a path into something an export can write to: an open descriptor to stream into, or an
 * open folder with the name of a file to be replaced there. The kernel resolves the path first,
 * and the descriptor it yields, or the error, picks the branch. Names can be rebound between two
 * system calls, so later steps compare what they find with that first lookup and give up when it
 * differs. A lighter check, meant to run before the export's work, foresees two of the refusals
 * and hands nothing back.
 */
#include "export/OutputDestination.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "Cancellation.h"
#include "export/ExportSystemCalls.h"
#include "io/OwnDescriptors.h"
#include "io/PseudoFiles.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

namespace fs = std::filesystem;

// Callers that look only at the number cannot tell missingFolder from danglingLink, as both give
// ENOENT; the error code and kind() do.
int errorNumberOf(DestinationError::Kind kind) {
    using Kind = DestinationError::Kind;
    switch (kind) {
        case Kind::missingFolder:
        case Kind::danglingLink:
            return ENOENT;
        case Kind::socket:
            return ENXIO;
        case Kind::kernelFile:
            return EACCES;
        case Kind::changedWhileOpening:
            return EAGAIN;
        case Kind::blockDevice:
        case Kind::notRegularFile:
            break;
    }
    return EPERM;
}

ErrorCode codeOf(DestinationError::Kind kind) {
    using Kind = DestinationError::Kind;
    switch (kind) {
        case Kind::missingFolder:
            return ErrorCode::destinationFolderMissing;
        case Kind::danglingLink:
            return ErrorCode::destinationDanglingLink;
        case Kind::blockDevice:
            return ErrorCode::destinationBlockDevice;
        case Kind::socket:
            return ErrorCode::destinationSocket;
        case Kind::kernelFile:
            return ErrorCode::destinationKernelFile;
        case Kind::changedWhileOpening:
            return ErrorCode::destinationChangedWhileOpening;
        case Kind::notRegularFile:
            break;
    }
    return ErrorCode::notRegularFile;
}

ErrorArguments argumentsOf(const fs::path& folder) {
    ErrorArguments arguments;
    arguments.path = folder.native();
    return arguments;
}

// For `/tmp/a.csv` this is `/tmp`. A bare `a.csv` has an empty parent, which the kernel would
// answer with ENOENT, so a file in the current folder would look like one in a missing folder.
fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The path of the file a chain of links ends at; the kernel has followed the same chain, and
// the caller checks that both arrived at one file.
fs::path endOfLinks(const fs::path& path) {
    fs::path current = path;
    // The last round only looks: a chain of exactly maximumLinkHops links needs one more check to
    // find that its end is no link. A longer chain, or a loop, leaves with ELOOP.
    for (int hop = 0; hop <= maximumLinkHops; ++hop) {
        if (!isSymbolicLink(current)) {
            return current;
        }
        const std::optional<fs::path> next = linkTarget(current);
        if (!next) {
            throw DestinationError(DestinationError::Kind::changedWhileOpening);
        }
        current = *next;
    }
    throw SystemError(ELOOP);
}

// An inode number is unique only within its device, and can be reused once its file is gone. The
// comparison holds here because `resolved` stays open in openOutputDestination until the result is
// made.
bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

OutputDestination streamThroughOwnDescriptor(int number) {
    const int flags = ::fcntl(number, F_GETFL);
    if (flags < 0) {
        throwSystemError();
    }
    // O_RDONLY is zero, so the access mode has to be masked and compared, not tested as a flag.
    // Refusing here gives the EBADF that a write would meet later.
    if ((flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
        throw SystemError(EBADF);
    }
    // A duplicate shares the description: its offset, O_APPEND and the pipe's other end.
    OutputDestination destination;
    destination.kind = OutputDestination::Kind::stream;
    // Close-on-exec is set in the same call, leaving no moment in which a child started by another
    // thread could inherit the duplicate. The original keeps its own flag.
    destination.stream = FileHandle(::fcntl(number, F_DUPFD_CLOEXEC, 0));
    if (!destination.stream.isOpen()) {
        throwSystemError();
    }
    return destination;
}

// Sleeps a little, returning at once when the export is cancelled.
void pauseCancellably(const std::stop_token& stopToken) {
    // Nobody else can notify this local condition and the predicate is never true, so the wait
    // ends after 50 ms or at a stop request, which throwIfCancelled then turns into an exception.
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, stopToken, std::chrono::milliseconds(50), [] { return false; });
    throwIfCancelled(stopToken);
}

// A FIFO or a character device: opened again for writing through the descriptor the kernel
// resolved, so that it is the same node. A FIFO without a reader is waited for, cancellably.
OutputDestination streamThroughNode(const FileHandle& resolved, const struct stat& status,
                                    const fs::path& path, const std::stop_token& stopToken) {
    std::string reopened = "/proc/self/fd/" + std::to_string(resolved.descriptor());
    bool throughProc = true;
    int descriptor = -1;
    while ((descriptor = exportSystemCalls().openWriteThrough(reopened.c_str())) < 0) {
        if (errno == EINTR) {
            throwIfCancelled(stopToken);
            continue;
        }
        // A non-blocking open for writing fails with ENXIO while a FIFO has no reader, which may
        // change. From a character device the same number is final, hence the check of the type.
        if (errno == ENXIO && S_ISFIFO(status.st_mode)) {
            pauseCancellably(stopToken);
            continue;
        }
        // Taken once at most: when the path itself gives ENOENT, throughProc is already false and
        // the error is thrown instead of looping.
        if (errno == ENOENT && throughProc) {
            // Without /proc: the path again, checked below to be the same node.
            reopened = path.native();
            throughProc = false;
            continue;
        }
        throwSystemError();
    }
    OutputDestination destination;
    destination.kind = OutputDestination::Kind::stream;
    destination.stream = FileHandle(descriptor);
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        throwSystemError();
    }
    // Matters most after the fallback to the path, which may name another node by now.
    if (!sameFile(opened, status) || (opened.st_mode & S_IFMT) != (status.st_mode & S_IFMT)) {
        throw DestinationError(DestinationError::Kind::changedWhileOpening);
    }
    return destination;
}

// The folder that holds the file (or will), and the file's name in it. `existing` is the
// file the kernel resolved, which must still be the one under that name.
OutputDestination replacementIn(const fs::path& folder, const std::string& name,
                                const struct stat* existing) {
    // `reports/` has an empty file name, and the dots name folders; none of them can be the target
    // of a file's rename.
    if (name.empty() || name == "." || name == "..") {
        throw SystemError(EISDIR);
    }
    OutputDestination destination;
    // Held from here on, so that the name is looked up in this very folder even if its path is
    // renamed meanwhile.
    destination.folder = FileHandle(exportSystemCalls().openFolder(folder.c_str()));
    if (!destination.folder.isOpen()) {
        if (errno == ENOENT) {
            throw DestinationError(DestinationError::Kind::missingFolder, folder);
        }
        throwSystemError();
    }
    // The folder is asked because a name not taken yet has no file to ask.
    if (isOnKernelFileSystem(destination.folder.descriptor())) {
        throw DestinationError(DestinationError::Kind::kernelFile);
    }
    struct stat now {};
    // The name itself is examined, not what a link under it leads to. A link that turned up since
    // the lookup thus counts as a change in both branches below.
    const bool present =
        ::fstatat(destination.folder.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && errno != ENOENT) {
        throwSystemError();
    }
    if (existing != nullptr) {
        if (!present || !S_ISREG(now.st_mode) || !sameFile(now, *existing)) {
            throw DestinationError(DestinationError::Kind::changedWhileOpening);
        }
        // Only the nine rwx bits are kept: 0104755 becomes 0755, without file type, set-ID or
        // sticky bits. For a new file the field stays empty.
        destination.permissions = now.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    } else if (present) {
        throw DestinationError(DestinationError::Kind::changedWhileOpening);
    }
    destination.kind = OutputDestination::Kind::replacement;
    destination.name = name;
    return destination;
}

}  // namespace

DestinationError::DestinationError(Kind kind, const std::filesystem::path& folder)
    : SystemError(errorNumberOf(kind), codeOf(kind), argumentsOf(folder)), kind_(kind) {}

OutputDestination openOutputDestination(const std::filesystem::path& path,
                                        const std::stop_token& stopToken) {
    throwIfCancelled(stopToken);
    // Otherwise an empty path would pass for a free name and end as EISDIR in replacementIn.
    if (path.empty()) {
        throw SystemError(ENOENT);
    }
    // The kernel follows the links, with its protection of links in shared sticky folders.
    FileHandle resolved(exportSystemCalls().openDestination(path.c_str()));
    // Saved at once, since the calls that follow may overwrite errno.
    const int lookupError = resolved.isOpen() ? 0 : errno;

    // Comes before the file type is judged: a descriptor of the program may stand for a regular
    // file or a socket, which would be replaced or refused below.
    if (const std::optional<int> own = ownDescriptorNamedBy(path)) {
        if (!resolved.isOpen()) {
            throw SystemError(lookupError == ENOENT ? EBADF : lookupError);
        }
        return streamThroughOwnDescriptor(*own);
    }

    if (!resolved.isOpen()) {
        if (lookupError != ENOENT) {
            throw SystemError(lookupError);
        }
        // ENOENT does not say what is missing. If lstat finds a link, its target is missing; if it
        // finds anything else, that appeared after the lookup. If it finds nothing, the name is
        // free or the folder is missing, which replacementIn tells apart.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0) {
            if (S_ISLNK(link.st_mode)) {
                throw DestinationError(DestinationError::Kind::danglingLink);
            }
            throw DestinationError(DestinationError::Kind::changedWhileOpening);
        }
        if (errno != ENOENT) {
            throwSystemError();
        }
        return replacementIn(folderOf(path), path.filename().native(), nullptr);
    }

    struct stat status {};
    if (::fstat(resolved.descriptor(), &status) != 0) {
        throwSystemError();
    }
    // Only a regular file gets past the switch. A rename onto a FIFO or device would put a plain
    // file in its place instead of writing to it.
    switch (status.st_mode & S_IFMT) {
        case S_IFIFO:
        case S_IFCHR:
            return streamThroughNode(resolved, status, path, stopToken);
        case S_IFBLK:
            throw DestinationError(DestinationError::Kind::blockDevice);
        case S_IFSOCK:
            throw DestinationError(DestinationError::Kind::socket);
        case S_IFDIR:
            throw SystemError(EISDIR);
        case S_IFREG:
            break;
        default:
            throw DestinationError(DestinationError::Kind::notRegularFile);
    }
    // replacementIn asks the folder only, and a bind mount can place a kernel file in an ordinary
    // folder.
    if (isOnKernelFileSystem(resolved.descriptor())) {
        throw DestinationError(DestinationError::Kind::kernelFile);
    }
    // A link's file is replaced in its own folder; the link stays a link.
    const fs::path file = endOfLinks(path);
    // If `/tmp/latest.csv` links to `/data/list.csv`, the folder is `/data` and the name
    // `list.csv`.
    return replacementIn(folderOf(file), file.filename().native(), &status);
}

void refuseForeseeableDestination(const std::filesystem::path& path) {
    const auto refuseKernelFile = [](const fs::path& existing) {
        // O_PATH needs no read permission on the file itself. A failure here is passed over, for
        // openOutputDestination to report.
        const FileHandle found(::open(existing.c_str(), O_PATH | O_CLOEXEC));
        if (found.isOpen() && isOnKernelFileSystem(found.descriptor())) {
            throw DestinationError(DestinationError::Kind::kernelFile);
        }
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            refuseKernelFile(path);
        }
        return;
    }
    // stat gives ENOENT for a dangling link too, but the link's own folder says nothing about its
    // target, so that case is left alone.
    if (errno != ENOENT || isSymbolicLink(path)) {
        return;
    }
    const fs::path folder = folderOf(path);
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            throw DestinationError(DestinationError::Kind::missingFolder, folder);
        }
        return;
    }
    refuseKernelFile(folder);
}

}  // namespace orlinde
