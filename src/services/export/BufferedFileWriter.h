#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlinde {

// Streams content to a descriptor through one fixed buffer, so that lists of any length are
// written in bounded memory and in writes of at least 256 KiB (except the last).
class BufferedFileWriter {
public:
    static constexpr std::size_t reservedCapacity = 266'240;
    static constexpr std::size_t flushThreshold = 262'144;

    // Does not own the descriptor.
    explicit BufferedFileWriter(int descriptor);

    // Appends a piece and flushes once the buffer holds the threshold or more.
    void append(std::string_view piece);
    // Writes the whole buffer (throws SystemError, leaving the buffer unchanged), then
    // empties it, keeping its capacity.
    void flush();

private:
    int descriptor_;
    std::string buffer_;
};

}  // namespace orlinde
