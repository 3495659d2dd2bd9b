#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <sys/mman.h>

namespace orlinde::HashService {

// A file of at most this many bytes is read into a buffer on the reader's stack, aligned like
// a ReadBuffer: for small files the aligned allocation costs more than the read itself.
inline constexpr std::size_t smallFileBufferSize = 16 * 1024;
inline constexpr std::size_t smallFileBufferAlignment = 4096;

// Memory that file reads land in, starting on a page boundary. The kernel copies into a
// well-aligned destination several times faster than into one a few bytes past a boundary
// (where the allocator puts large blocks), and that copy is most of the cost of reading a
// cached file.
//
// A buffer of whole large pages starts on one and asks to be backed by them: it is faulted in
// and, above all, given back (at the very end of a pass, before its result) as a few pages
// instead of thousands, each of which costs the unmapping processor work and the others a
// flush of their address translations.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size)
        : bytes_(allocate(size), Release{alignmentFor(size)}), size_(size) {
        if (size >= largePage) {
            static_cast<void>(::madvise(bytes_.get(), size / largePage * largePage, MADV_HUGEPAGE));
        }
    }

    std::uint8_t* data() const noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::span<std::uint8_t> first(std::size_t count) const noexcept { return {data(), count}; }

private:
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t largePage = std::size_t{2} << 20;

    static std::align_val_t alignmentFor(std::size_t size) noexcept {
        return std::align_val_t{size >= largePage ? largePage : page};
    }
    static std::uint8_t* allocate(std::size_t size) {
        return static_cast<std::uint8_t*>(::operator new[](size, alignmentFor(size)));
    }

    struct Release {
        std::align_val_t alignment;
        void operator()(std::uint8_t* bytes) const noexcept {
            ::operator delete[](bytes, alignment);
        }
    };

    std::unique_ptr<std::uint8_t[], Release> bytes_;
    std::size_t size_;
};

}  // namespace orlinde::HashService
