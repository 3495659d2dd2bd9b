#include "io/FileHandle.h"

#include <cerrno>
#include <unistd.h>

#include "io/SystemError.h"

namespace orlinde {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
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

void FileHandle::close() noexcept {
    if (descriptor_ >= 0) {
        ::close(release());
    }
}

}  // namespace orlinde
