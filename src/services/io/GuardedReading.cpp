#include "io/GuardedReading.h"

#include <cerrno>
#include <fcntl.h>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "io/SystemError.h"

namespace orlinde {

OpenedFile openRegularFileForReading(const std::filesystem::path& location) {
    const FileSnapshot pathSnapshot = fileSnapshot(location);
    if (!pathSnapshot.isRegularFile) {
        throw HashServiceError(HashServiceError::Code::notRegularFile);
    }
    errno = 0;
    FileHandle handle(::open(location.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!handle.isOpen()) {
        throwSystemError();
    }
    FileSnapshot opened = fileSnapshot(handle);
    if (!opened.isRegularFile) {
        throw HashServiceError(HashServiceError::Code::notRegularFile);
    }
    if (opened.device != pathSnapshot.device || opened.inode != pathSnapshot.inode) {
        // The path was replaced between the examination and the open.
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
    return {std::move(handle), opened};
}

void checkPathIdentity(const std::filesystem::path& location, const FileSnapshot& snapshot) {
    bool same = false;
    try {
        same = fileSnapshot(location).hasSameIdentity(snapshot);
    } catch (const SystemError&) {
        same = false;
    }
    if (!same) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
}

void validateUnchanged(const FileHandle& handle, const std::filesystem::path& location,
                       const FileSnapshot& initial) {
    if (fileSnapshot(handle) != initial) {
        throw HashServiceError(HashServiceError::Code::fileChangedDuringRead);
    }
    checkPathIdentity(location, initial);
}

std::size_t readExactChunk(const FileHandle& handle, std::span<std::uint8_t> buffer,
                           const std::stop_token& stopToken) {
    if (buffer.empty()) {
        return 0;
    }
    std::size_t gathered = handle.read(buffer);
    if (gathered == 0) {
        return 0;
    }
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
