#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "hashing/HashService.h"

namespace orlinde::HashService {

// Reports progress at most once per step: the larger of one chunk and a hundredth of the
// size, so that even huge files send about a hundred reports. The report at the very end is
// left to the caller.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::int64_t total) noexcept
        : total_(std::max<std::int64_t>(total, 0)),
          step_(std::max<std::int64_t>(static_cast<std::int64_t>(fileChunkSize), total_ / 100)),
          threshold_(step_) {}

    void advance(std::int64_t done, const ProgressCallback& progress) {
        if (total_ == 0 || done >= total_ || done < threshold_) {
            return;
        }
        if (progress) {
            progress(static_cast<double>(done) / static_cast<double>(total_));
        }
        threshold_ = done > std::numeric_limits<std::int64_t>::max() - step_
                         ? std::numeric_limits<std::int64_t>::max()
                         : done + step_;
    }

private:
    std::int64_t total_;
    std::int64_t step_;
    std::int64_t threshold_;
};

}  // namespace orlinde::HashService
