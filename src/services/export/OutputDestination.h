#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/types.h>

#include "io/FileHandle.h"
#include "io/SystemError.h"

namespace orlinde {

// A destination that an export refuses, with a fixed message; the caller names the path. A
// system error too, carrying the nearest error number, so that callers that tell failures
// apart by it go on doing so. A folder is refused as the system refuses it, with EISDIR.
class DestinationError : public SystemError {
public:
    enum class Kind {
        missingFolder,        // "The folder F does not exist." (ENOENT)
        danglingLink,         // a symbolic link to nothing (ENOENT)
        blockDevice,          // never written: a list would overwrite a disk (EPERM)
        socket,               // (ENXIO, what opening one says)
        notRegularFile,       // any other kind of file (EPERM)
        kernelFile,           // procfs, sysfs and their kin (EACCES)
        changedWhileOpening,  // replaced between the kernel's lookup and ours (EAGAIN)
    };

    explicit DestinationError(Kind kind, const std::filesystem::path& folder = {});
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// What a destination turned out to be, held open so that it cannot change underneath.
struct OutputDestination {
    enum class Kind {
        // Written through one descriptor: a duplicate of one of the program's own (a pipe, a
        // socket, a file opened for appending stay what they are), or a FIFO or character
        // device opened for writing in non-blocking mode.
        stream,
        // A regular file, or a name not taken yet, replaced in one rename inside its folder.
        replacement,
    };

    Kind kind = Kind::replacement;
    FileHandle stream;
    FileHandle folder;                  // opened for reading, so that it can be synchronised
    std::string name;                   // the file's name in that folder
    std::optional<mode_t> permissions;  // of the file being replaced, which its successor keeps
};

// Decides where an export goes, the way a shell redirection would open the path: symbolic
// links are followed by the kernel, so that its protection of links in shared sticky folders
// applies, and a link's file is then replaced in the folder that holds it. Waits, cancellably,
// for a FIFO's reader. Throws DestinationError, SystemError or CancellationError.
OutputDestination openOutputDestination(const std::filesystem::path& path,
                                        const std::stop_token& stopToken);

// Throws the DestinationError that openOutputDestination would throw for a missing folder or
// a file of the kernel, without opening anything for writing or waiting for anyone: for
// callers that refuse a destination before the work that fills it. Everything else is left
// for openOutputDestination to judge.
void refuseForeseeableDestination(const std::filesystem::path& path);

}  // namespace orlinde
