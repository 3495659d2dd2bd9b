#include "parallel/WorkSharing.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace orlinde {
namespace {

std::size_t processorsAvailable() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

struct Batch {
    void (*call)(void*, std::size_t);
    void* context;
    std::size_t count;
    std::size_t next = 0;
    std::size_t unfinished;
    std::exception_ptr error;
};

// Helper threads that take indices from the oldest batch with any left. Everything a
// batch shares is guarded by one mutex: tasks are coarse (a chunk of a file or a subtree
// of one), so claiming an index costs nothing next to running it.
class Pool {
public:
    explicit Pool(std::size_t helpers) {
        for (std::size_t i = 0; i < helpers; ++i) {
            std::thread([this] { serve(); }).detach();
        }
        helperCount_ = helpers;
    }

    std::size_t helperCount() const noexcept { return helperCount_; }

    void run(Batch& batch) {
        std::unique_lock lock(mutex_);
        queue_.push_back(&batch);
        workAvailable_.notify_all();
        while (batch.next < batch.count) {
            const std::size_t index = claim(batch);
            lock.unlock();
            execute(batch, index);
            lock.lock();
            finish(batch);
        }
        batchDone_.wait(lock, [&] { return batch.unfinished == 0; });
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workAvailable_.wait(lock, [this] { return !queue_.empty(); });
            Batch& batch = *queue_.front();
            const std::size_t index = claim(batch);
            lock.unlock();
            execute(batch, index);
            lock.lock();
            finish(batch);
        }
    }

    // Under the lock: takes the next index and retires the batch from the queue once its
    // last index is taken.
    std::size_t claim(Batch& batch) {
        const std::size_t index = batch.next++;
        if (batch.next == batch.count) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &batch));
        }
        return index;
    }

    void execute(Batch& batch, std::size_t index) noexcept {
        try {
            batch.call(batch.context, index);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!batch.error) {
                batch.error = std::current_exception();
            }
        }
    }

    // Under the lock. The batch lives on its caller's stack: after the last finish wakes
    // the caller, nobody touches it again.
    void finish(Batch& batch) {
        if (--batch.unfinished == 0) {
            batchDone_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable batchDone_;
    std::deque<Batch*> queue_;
    std::size_t helperCount_ = 0;
};

Pool& pool() {
    // Never destroyed: helper threads may still be waiting for work while the process exits.
    static Pool* const shared = new Pool(processorsAvailable() - 1);
    return *shared;
}

}  // namespace

std::size_t parallelism() noexcept {
    static const std::size_t processors = processorsAvailable();
    return processors;
}

void work_sharing_detail::runInParallel(std::size_t count, void (*call)(void*, std::size_t),
                                        void* context) {
    if (count == 0) {
        return;
    }
    Batch batch{call, context, count, 0, count, nullptr};
    if (count == 1 || parallelism() == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            try {
                call(context, i);
            } catch (...) {
                if (!batch.error) {
                    batch.error = std::current_exception();
                }
            }
        }
    } else {
        pool().run(batch);
    }
    if (batch.error) {
        std::rethrow_exception(batch.error);
    }
}

}  // namespace orlinde
