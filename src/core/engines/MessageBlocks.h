#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteView.h"

namespace orlinde {

// The 64-byte message blocks of MD5 and SHA-256: bytes gathered into whole blocks, each
// compressed straight from the caller's memory where it lies whole there, and the closing
// padding (0x80, zeros up to 56 mod 64, the message length in bits). The two differ only in
// the byte order of that length. A plain value: copying it copies the pending bytes.
// `compress(blocks, count)` digests `count` consecutive blocks.
class MessageBlocks {
public:
    static constexpr std::size_t blockSize = 64;
    enum class LengthOrder { leastSignificantFirst, mostSignificantFirst };

    template <typename Compress>
    void absorb(ByteView bytes, Compress&& compress) noexcept {
        if (bytes.empty()) {
            return;
        }
        totalBytes_ += bytes.size();
        if (pendingCount_ != 0) {
            const std::size_t taken = std::min(bytes.size(), blockSize - pendingCount_);
            std::memcpy(pending_.data() + pendingCount_, bytes.data(), taken);
            pendingCount_ += taken;
            bytes = bytes.subspan(taken);
            if (pendingCount_ == blockSize) {
                compress(pending_.data(), std::size_t{1});
                pendingCount_ = 0;
            }
            if (bytes.empty()) {
                return;
            }
        }
        const std::size_t wholeBlocks = bytes.size() / blockSize;
        if (wholeBlocks != 0) {
            compress(bytes.data(), wholeBlocks);
            bytes = bytes.subspan(wholeBlocks * blockSize);
        }
        if (!bytes.empty()) {
            std::memcpy(pending_.data(), bytes.data(), bytes.size());
            pendingCount_ = bytes.size();
        }
    }

    // One block of padding, or two when 56 or more bytes were pending and the length no
    // longer fits after them. Leaves nothing pending.
    template <typename Compress>
    void finish(LengthOrder order, Compress&& compress) noexcept {
        std::array<std::uint8_t, 2 * blockSize> tail{};
        std::memcpy(tail.data(), pending_.data(), pendingCount_);
        tail[pendingCount_] = 0x80;
        const std::size_t tailSize = pendingCount_ < 56 ? blockSize : 2 * blockSize;
        const std::uint64_t bitCount = totalBytes_ * 8;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t at =
                order == LengthOrder::leastSignificantFirst ? tailSize - 8 + i : tailSize - 1 - i;
            tail[at] = static_cast<std::uint8_t>(bitCount >> (8 * i));
        }
        compress(tail.data(), tailSize / blockSize);
        pendingCount_ = 0;
    }

private:
    std::array<std::uint8_t, blockSize> pending_{};
    std::size_t pendingCount_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace orlinde
