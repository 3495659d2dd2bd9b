#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace orlinde::HashService {

// A file of at most this many bytes is read into a buffer on the reader's stack, aligned like
// a ReadBuffer: for small files the aligned allocation costs more than the read itself.
inline constexpr std::size_t smallFileBufferSize = 16 * 1024;
inline constexpr std::size_t smallFileBufferAlignment = 4096;

// Memory that file reads land in, starting on a page boundary. The kernel copies into a
// well-aligned destination several times faster than into one a few bytes past a boundary
// (where the allocator puts large blocks), and that copy is most of the cost of reading a
// cached file.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size)
        : bytes_(static_cast<std::uint8_t*>(::operator new[](size, alignment))), size_(size) {}

    std::uint8_t* data() const noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::span<std::uint8_t> first(std::size_t count) const noexcept { return {data(), count}; }

private:
    static constexpr std::align_val_t alignment{4096};

    struct Release {
        void operator()(std::uint8_t* bytes) const noexcept {
            ::operator delete[](bytes, alignment);
        }
    };

    std::unique_ptr<std::uint8_t[], Release> bytes_;
    std::size_t size_;
};

}  // namespace orlinde::HashService
