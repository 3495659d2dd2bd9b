#include "export/BufferedFileWriter.h"

#include <cerrno>
#include <unistd.h>

#include "io/SystemError.h"

namespace orlinde {

BufferedFileWriter::BufferedFileWriter(int descriptor) : descriptor_(descriptor) {
    buffer_.reserve(reservedCapacity);
}

void BufferedFileWriter::append(std::string_view piece) {
    buffer_.append(piece);
    if (buffer_.size() >= flushThreshold) {
        flush();
    }
}

void BufferedFileWriter::flush() {
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t count =
            ::write(descriptor_, buffer_.data() + written, buffer_.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError();
        }
        written += static_cast<std::size_t>(count);
    }
    buffer_.clear();
}

}  // namespace orlinde
