#pragma once

#include <csignal>

namespace orlinde {

// Past the file-size limit (ulimit -f) the system ends a process with SIGXFSZ, before an
// export could remove its temporary folder. With the signal ignored the write fails with
// EFBIG instead, and the export cleans up and reports it like any other failed write.
// For each program to call once, at start-up.
inline void ignoreFileSizeLimitSignal() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace orlinde
