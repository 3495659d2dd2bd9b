#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orlinde {

// Streams content through one fixed buffer, so that lists of any length are written in
// bounded memory and in writes of at least 256 KiB (except the last).
class BufferedFileWriter {
public:
    static constexpr std::size_t reservedCapacity = 266'240;
    static constexpr std::size_t flushThreshold = 262'144;

    // Receives each flushed block in full, or throws.
    using Sink = std::function<void(std::string_view block)>;

    // Writes to a descriptor it does not own; a full stream (a FIFO, a device) is waited for
    // while the stop token allows.
    explicit BufferedFileWriter(int descriptor, std::stop_token stopToken = {});
    explicit BufferedFileWriter(Sink sink);

    // Appends a piece and flushes once the buffer holds the threshold or more.
    void append(std::string_view piece);
    // Writes the whole buffer (throws SystemError, leaving the buffer unchanged), then
    // empties it, keeping its capacity.
    void flush();

    // The descriptor written to, or -1 for a sink: lets a producer that walks folders know
    // the file it is writing when it meets it.
    int descriptor() const { return descriptor_; }

private:
    Sink sink_;
    int descriptor_ = -1;
    std::string buffer_;
};

}  // namespace orlinde
