/*
 * Collects stream output in a fixed buffer and passes it to the descriptor when the buffer fills,
 * on a flush, or directly for large blocks. Each path ends in writeAll(), whose exception leaves
 * through the stream call that caused it.
 */
#include "StandardOutput.h"

#include <cerrno>
#include <unistd.h>

#include "CliSupport.h"

namespace orlinde::cli {

DescriptorOutputBuffer::DescriptorOutputBuffer(int descriptor) : descriptor_(descriptor) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

// Loops because write may take only part: 10 bytes with 4 taken leaves 6 for the next round.
void DescriptorOutputBuffer::writeAll(const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor_, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without saying why would otherwise loop forever.
            throw OutputWriteError(written < 0 ? errno : ENOSPC);
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void DescriptorOutputBuffer::drain() {
    const char* begin = pbase();
    const std::size_t count = static_cast<std::size_t>(pptr() - begin);
    // Emptied first: what failed is not written again by a later flush.
    setp(buffer_, buffer_ + sizeof buffer_);
    // setp moved only the pointers, so the bytes at begin are still intact.
    writeAll(begin, count);
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type character) {
    drain();
    // An eof argument asks only for the drain; there is no character to store.
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    return traits_type::not_eof(character);
}

std::streamsize DescriptorOutputBuffer::xsputn(const char_type* text, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        traits_type::copy(pptr(), text, size);
        pbump(static_cast<int>(count));
        return count;
    }
    // Held bytes go first to keep the order: with 65,000 of 65,536 used, a 1,000-byte text drains
    // them, then starts the empty buffer.
    drain();
    if (size < sizeof buffer_) {
        traits_type::copy(pptr(), text, size);
        pbump(static_cast<int>(count));
    } else {
        writeAll(text, size);  // a block as large as the buffer goes straight out
    }
    return count;
}

int DescriptorOutputBuffer::sync() {
    drain();
    return 0;
}

}  // namespace orlinde::cli
