#include "export/BufferedFileWriter.h"

#include <cerrno>
#include <unistd.h>

#include "export/ExportSystemCalls.h"
#include "io/SystemError.h"

namespace orlinde {

namespace {

void writeAll(int descriptor, std::string_view block) {
    std::size_t written = 0;
    while (written < block.size()) {
        const ssize_t count =
            exportSystemCalls().write(descriptor, block.data() + written, block.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError();
        }
        if (count == 0) {
            // Nothing taken for a non-empty block: retrying would spin forever.
            throw SystemError(ENOSPC);
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

BufferedFileWriter::BufferedFileWriter(int descriptor)
    : BufferedFileWriter([descriptor](std::string_view block) { writeAll(descriptor, block); }) {
    descriptor_ = descriptor;
}

BufferedFileWriter::BufferedFileWriter(Sink sink) : sink_(std::move(sink)) {
    buffer_.reserve(reservedCapacity);
}

void BufferedFileWriter::append(std::string_view piece) {
    buffer_.append(piece);
    if (buffer_.size() >= flushThreshold) {
        flush();
    }
}

void BufferedFileWriter::flush() {
    if (!buffer_.empty()) {
        sink_(buffer_);
        buffer_.clear();
    }
}

}  // namespace orlinde
