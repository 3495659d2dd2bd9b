#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <streambuf>

namespace orlinde::cli {

// Turns SIGINT, SIGTERM and SIGHUP into a stop request. They are blocked in every thread and
// received by one watcher thread with sigwait, so nothing runs in a signal handler. A second
// one ends the process at once. Construct it in main() before any other thread starts.
class InterruptWatcher {
public:
    InterruptWatcher();

    std::stop_token stopToken() const { return stopSource_.get_token(); }
    // The signal that requested the stop; 0 while none came.
    const std::atomic<int>& firstSignal() const { return *firstSignal_; }
    // Becomes readable when an interrupt arrived; lets blocking reads give up.
    int wakeDescriptor() const { return wakePipe_[0]; }

private:
    std::stop_source stopSource_;
    // Shared with the watcher thread, which outlives main's locals.
    std::shared_ptr<std::atomic<int>> firstSignal_ = std::make_shared<std::atomic<int>>(0);
    int wakePipe_[2] = {-1, -1};
};

// A read buffer over a descriptor that reports end of input as soon as the wake
// descriptor becomes readable, so that waiting on a terminal or pipe never outlives an
// interrupt. The reader then sees its stop token and ends as cancelled.
class InterruptibleInputBuffer : public std::streambuf {
public:
    InterruptibleInputBuffer(int descriptor, int wakeDescriptor)
        : descriptor_(descriptor), wakeDescriptor_(wakeDescriptor) {}

protected:
    int_type underflow() override;

private:
    int descriptor_;
    int wakeDescriptor_;
    char buffer_[1 << 16];
};

}  // namespace orlinde::cli
