#pragma once

#include <stop_token>
#include <thread>
#include <utility>

namespace orlinde {

// One piece of background work on its own worker thread, with its own stop source. The work
// receives a stop token and copies of what it needs; it never touches model state and hands
// results back as queued calls. Destroying the task asks it to stop and waits for it, so no
// worker outlives the model that owns its handle.
class BackgroundTask {
public:
    template <typename Work>
    explicit BackgroundTask(Work&& work) : thread_(std::forward<Work>(work)) {}

    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void cancel() noexcept { thread_.request_stop(); }
    bool isCancelled() const noexcept { return thread_.get_stop_token().stop_requested(); }

private:
    std::jthread thread_;
};

}  // namespace orlinde
