/*
 * Wraps the system's read calls so that an interrupted call is repeated and other failures become
 * exceptions, while short counts are left to the caller. The variants differ in whether they move
 * the file position and in which errors they answer with nothing. Ownership moves through
 * release(), which leaves -1 behind.
 */
#include "io/FileHandle.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

#include "io/SystemError.h"

namespace orlinde {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the handle holding -1.
    if (this != &other) {
        close();
        descriptor_ = other.release();
    }
    return *this;
}

std::size_t FileHandle::read(std::span<std::uint8_t> buffer) const {
    while (true) {
        const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throwSystemError();
        }
    }
}

std::optional<std::size_t> FileHandle::readIfReady(std::span<std::uint8_t> buffer) const {
    while (true) {
        const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // Tested before the throw below, which would otherwise take these as failures. An empty
        // result means no data yet; a contained 0 means end of file.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throwSystemError();
        }
    }
}

std::size_t FileHandle::readAt(std::span<std::uint8_t> buffer, std::int64_t offset) const {
    while (true) {
        const ssize_t got = ::pread(descriptor_, buffer.data(), buffer.size(), offset);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throwSystemError();
        }
    }
}

std::optional<std::size_t> FileHandle::readCachedAt(std::span<std::uint8_t> buffer,
                                                    std::int64_t offset) const {
    iovec range{buffer.data(), buffer.size()};
    while (true) {
        const ssize_t got = ::preadv2(descriptor_, &range, 1, offset, RWF_NOWAIT);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        switch (errno) {
            case EINTR:
                continue;
            // EAGAIN means the data is not in memory; the other three also cover a kernel or file
            // system without this kind of read.
            case EAGAIN:
            case EOPNOTSUPP:
            case EINVAL:
            case ENOSYS:
                return std::nullopt;
            default:
                throwSystemError();
        }
    }
}

void FileHandle::close() noexcept {
    if (descriptor_ >= 0) {
        ::close(release());
    }
}

}  // namespace orlinde
