#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orlinde {

// Owns one open file descriptor and closes it when released.
class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(int descriptor) noexcept : descriptor_(descriptor) {}
    ~FileHandle() { close(); }

    FileHandle(FileHandle&& other) noexcept : descriptor_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const noexcept { return descriptor_ >= 0; }
    int descriptor() const noexcept { return descriptor_; }

    // Reads up to buffer.size() bytes from the current position, retrying after EINTR.
    // Returns 0 at the end of the file; throws SystemError on failure.
    std::size_t read(std::span<std::uint8_t> buffer) const;

    // read, except that a non-blocking descriptor with nothing to give yet (EAGAIN) gives
    // nothing instead of an error.
    std::optional<std::size_t> readIfReady(std::span<std::uint8_t> buffer) const;

    // The same at a given offset, leaving the position alone: several threads may read
    // different ranges of one descriptor at once.
    std::size_t readAt(std::span<std::uint8_t> buffer, std::int64_t offset) const;

    // readAt for data already in memory only: nothing when reading would wait for the device
    // (or the file system cannot tell), so the caller can read that part the ordinary way.
    std::optional<std::size_t> readCachedAt(std::span<std::uint8_t> buffer,
                                            std::int64_t offset) const;

    // Closes the descriptor; an error from closing is ignored.
    void close() noexcept;

    int release() noexcept {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

private:
    int descriptor_ = -1;
};

}  // namespace orlinde
