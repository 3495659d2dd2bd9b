/*
 * Opens regular files and later tells whether they stayed the same while they were read.
 * openRegularFile examines the path, opens it and examines the descriptor, whose snapshot becomes
 * the reference. The reader gathers data with readExactChunk and hands that snapshot to
 * isUnchanged or validateUnchanged after its last read; a check made earlier would miss changes
 * during the remaining reads.
 */
#include "io/GuardedReading.h"

#include <cerrno>
#include <fcntl.h>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "io/SystemError.h"

namespace orlinde {

namespace {

// Compared as unsigned: a size the system reports as negative is no small file.
bool exceeds(const FileSnapshot& snapshot, std::optional<std::int64_t> sizeLimit) {
    // A size of -1 becomes 18446744073709551615 and so exceeds any limit from 0 upwards. A size
    // equal to the limit passes, and without a limit nothing exceeds.
    return sizeLimit &&
           static_cast<std::uint64_t>(snapshot.fileSize) > static_cast<std::uint64_t>(*sizeLimit);
}

}  // namespace

GuardedOpen openRegularFile(const std::filesystem::path& location,
                            std::optional<std::int64_t> sizeLimit) {
    GuardedOpen guarded;
    // Examined before the open because merely opening a device can have side effects.
    const FileSnapshot pathSnapshot = fileSnapshot(location);
    if (!pathSnapshot.isRegularFile) {
        guarded.refusal = OpenRefusal::notRegularFile;
        return guarded;
    }
    if (exceeds(pathSnapshot, sizeLimit)) {
        guarded.refusal = OpenRefusal::tooLarge;
        return guarded;
    }
    errno = 0;
    FileHandle handle(::open(location.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!handle.isOpen()) {
        throwSystemError();
    }
    // The path may have changed since the first examination, so kind and size are tested again on
    // the descriptor. These tests come before the identity test: a path that now names a folder is
    // refused as notRegularFile, not as replaced.
    const FileSnapshot opened = fileSnapshot(handle);
    if (!opened.isRegularFile) {
        guarded.refusal = OpenRefusal::notRegularFile;
    } else if (exceeds(opened, sizeLimit)) {
        guarded.refusal = OpenRefusal::tooLarge;
    } else if (opened.device != pathSnapshot.device || opened.inode != pathSnapshot.inode) {
        // The path was replaced between the examination and the open.
        guarded.refusal = OpenRefusal::replaced;
    } else {
        // Only this branch passes the descriptor on; after a refusal the local handle closes it on
        // return.
        guarded.file = {std::move(handle), opened};
    }
    return guarded;
}

OpenedFile openRegularFileForReading(const std::filesystem::path& location) {
    GuardedOpen guarded = openRegularFile(location);
    if (guarded.refusal) {
        // Without a size limit a file is refused for one of the other two reasons.
        throw HashServiceError(*guarded.refusal == OpenRefusal::notRegularFile
                                   ? HashServiceError::Code::notRegularFile
                                   : HashServiceError::Code::fileChangedDuringRead);
    }
    return std::move(guarded.file);
}

bool pathStillNames(const std::filesystem::path& location, const FileSnapshot& snapshot) {
    try {
        return fileSnapshot(location).hasSameIdentity(snapshot);
    } catch (const SystemError&) {
        return false;
    }
}

void checkPathIdentity(const std::filesystem::path& location, const FileSnapshot& snapshot) {
    if (!pathStillNames(location, snapshot)) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
}

bool isUnchanged(const FileHandle& handle, const std::filesystem::path& location,
                 const FileSnapshot& initial) {
    // The open file is compared in every field, the path by identity alone, which catches another
    // file moved into its place. A failed examination throws for the descriptor but gives false
    // for the path.
    return fileSnapshot(handle) == initial && pathStillNames(location, initial);
}

void validateUnchanged(const FileHandle& handle, const std::filesystem::path& location,
                       const FileSnapshot& initial) {
    if (!isUnchanged(handle, location, initial)) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
}

std::size_t readExactChunk(const FileHandle& handle, std::span<std::uint8_t> buffer,
                           const std::stop_token& stopToken) {
    // This 0 says nothing about the end of the file, so a caller looking for the end needs a
    // buffer with room.
    if (buffer.empty()) {
        return 0;
    }
    std::size_t gathered = handle.read(buffer);
    if (gathered == 0) {
        return 0;
    }
    // One read may return less than was asked for before the file ends. With an 8-byte buffer,
    // reads of 5, 2 and 0 bytes gather 7, and the 0 ends the loop.
    while (gathered < buffer.size()) {
        throwIfCancelled(stopToken);
        const std::size_t got = handle.read(buffer.subspan(gathered));
        if (got == 0) {
            break;
        }
        gathered += got;
    }
    return gathered;
}

}  // namespace orlinde
