#pragma once

#include <chrono>
#include <functional>

namespace orlinde::cli {

// When buffered output is passed on: once a tenth of a second has gone by since the last
// time, so that a reader of a pipe sees each line soon after it was made, without one write
// per line; and at once where the caller must (before standard input is waited for).
class OutputPacing {
public:
    explicit OutputPacing(std::function<void()> passOn) : passOn_(std::move(passOn)) {}

    // Output was added: passed on if it is time.
    void added() {
        pending_ = true;
        due();
    }
    // Work goes on without output (a long file is read): what waits is passed on if it is time.
    void due() {
        if (pending_ && Clock::now() - last_ >= pace) {
            now();
        }
    }
    void now() {
        if (pending_) {
            passOn_();
            pending_ = false;
            last_ = Clock::now();
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds pace{100};

    std::function<void()> passOn_;
    bool pending_ = false;
    Clock::time_point last_ = Clock::now();
};

}  // namespace orlinde::cli
