#pragma once

#include <cstdint>
#include <fcntl.h>

#include "io/FileHandle.h"

namespace orlinde::HashService {

// Files no larger than the kernel's usual read-ahead window gain nothing from the advice;
// they are spared the system call.
inline constexpr std::int64_t sequentialAdviceMinimumSize = 128 * 1024;

// Tells the kernel that the file will be read once from start to end, so that it reads
// further ahead. Only advice: a failure changes nothing and is ignored.
inline void adviseSequentialReading(const FileHandle& handle, std::int64_t size) noexcept {
    if (size > sequentialAdviceMinimumSize) {
        static_cast<void>(posix_fadvise(handle.descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL));
    }
}

}  // namespace orlinde::HashService
