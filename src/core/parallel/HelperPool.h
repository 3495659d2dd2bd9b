#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orlinde {

// Helper threads that take task indices from the oldest batch with any left, while each
// batch's caller works on it too. Everything a batch shares is guarded by one mutex: tasks
// are coarse (a chunk of a file or a subtree of one), so claiming an index costs nothing next
// to running it. runInParallel uses one such pool for the whole process.
class HelperPool {
public:
    // Starts a thread running body, or throws as std::thread's constructor does.
    using ThreadStart = std::thread (*)(std::function<void()> body);
    static std::thread startThread(std::function<void()> body);

    // Starts up to `helpers` threads through `start`. When a start fails (the system gives no
    // more threads, or no memory), the pool keeps the threads it already has and works with
    // those, or with each batch's caller alone; nothing is thrown.
    explicit HelperPool(std::size_t helpers, ThreadStart start = &startThread) noexcept;
    // Stops and joins the helpers. No batch may be running.
    ~HelperPool();

    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    std::size_t helperCount() const noexcept { return helpers_.size(); }

    // Runs call(context, i) for every i in [0, count) on the helpers and the calling thread,
    // and returns once every call has finished; the first exception a call threw is rethrown
    // then. May be called from inside a task.
    void run(std::size_t count, void (*call)(void*, std::size_t), void* context);

private:
    struct Batch;

    void serve();
    void spinForWork() noexcept;
    std::size_t claim(Batch& batch);
    void execute(Batch& batch, std::size_t index) noexcept;
    void finish(Batch& batch);

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable batchDone_;
    std::deque<Batch*> queue_;
    // queue_.size(), for helpers that look for work without the lock.
    std::atomic<std::size_t> queued_{0};
    // Helpers in spinForWork: they take the next batch without being woken.
    std::atomic<std::size_t> spinning_{0};
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace orlinde
