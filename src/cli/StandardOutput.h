#pragma once

#include <streambuf>

namespace orlinde::cli {

// A write buffer over a descriptor whose failed write throws OutputWriteError, so that a
// full disk, a file-size limit or a closed pipe ends the command instead of going unseen.
// Give the stream over it exceptions(std::ios::badbit): the stream then passes the
// original exception on. Nothing is written when it is destroyed; flush it first.
class DescriptorOutputBuffer : public std::streambuf {
public:
    explicit DescriptorOutputBuffer(int descriptor);

    DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
    DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char_type* text, std::streamsize count) override;
    int sync() override;

private:
    void writeAll(const char* bytes, std::size_t count);
    void drain();

    int descriptor_;
    char buffer_[1 << 16];
};

}  // namespace orlinde::cli
