#include "export/BufferedFileWriter.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "Cancellation.h"
#include "export/ExportSystemCalls.h"
#include "io/SystemError.h"

namespace orlinde {

namespace {

// Writes a whole block. A non-blocking FIFO or device that is full is waited for a little at
// a time, so that a reader that stops reading cannot hold a cancelled export; a signal that
// cancels the export may be what ended a blocked write.
void writeAll(int descriptor, std::string_view block, const std::stop_token& stopToken) {
    std::size_t written = 0;
    while (written < block.size()) {
        const ssize_t count =
            exportSystemCalls().write(descriptor, block.data() + written, block.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                throwIfCancelled(stopToken);
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                throwIfCancelled(stopToken);
                pollfd ready{.fd = descriptor, .events = POLLOUT, .revents = 0};
                ::poll(&ready, 1, 100);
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

BufferedFileWriter::BufferedFileWriter(int descriptor, std::stop_token stopToken)
    : BufferedFileWriter([descriptor, stopToken](std::string_view block) {
          writeAll(descriptor, block, stopToken);
      }) {
    descriptor_ = descriptor;
}

BufferedFileWriter::BufferedFileWriter(Sink sink) : sink_(std::move(sink)) {
    // A buffer below the threshold holds at most 262,143 bytes, so pieces of up to 4,097 bytes fit
    // without reallocating.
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
