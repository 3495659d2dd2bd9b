#include "parallel/HelperPool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "parallel/BriefLocking.h"

namespace orlinde {
namespace {

// How long a helper that ran out of work looks for more before it sleeps. A pass hands out its
// batches a fraction of a millisecond apart; a helper woken from sleep for each (a futex wake,
// and under a hypervisor an interrupt to a halted processor) cost a hashing pass a third of
// its time in waking and lock hand-overs.
constexpr auto idleSpin = std::chrono::microseconds(200);

}  // namespace

struct HelperPool::Batch {
    void (*call)(void*, std::size_t);
    void* context;
    std::size_t count;
    std::size_t next = 0;
    std::size_t unfinished;
    std::exception_ptr error;
};

std::thread HelperPool::startThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

HelperPool::HelperPool(std::size_t helpers, ThreadStart start) noexcept {
    // Every thread started is owned by helpers_ before the next start is tried, so a failed
    // start leaves no thread behind that this object does not join.
    try {
        helpers_.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            helpers_.push_back(start([this] { serve(); }));
        }
    } catch (...) {
        // Fewer helpers: the callers do the rest of the work.
    }
}

HelperPool::~HelperPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void HelperPool::run(std::size_t count, void (*call)(void*, std::size_t), void* context) {
    if (count == 0) {
        return;
    }
    Batch batch{call, context, count, 0, count, nullptr};
    {
        auto lock = lockBriefly(mutex_);
        queue_.push_back(&batch);
        queued_.store(queue_.size(), std::memory_order_release);
        // The caller takes a task itself, and helpers still looking for work take theirs
        // without a wake: waking more than the rest needs only makes them find the batch
        // gone, and then spin on processors the batch's own threads could use (a hot CRC-32
        // pass over 512 MiB took 33 ms on 15 processors, 28 on 4, as every batch of four
        // parts woke three more spinners).
        const std::size_t wanted = std::min(count - 1, helpers_.size());
        for (std::size_t i = spinning_.load(std::memory_order_acquire); i < wanted; ++i) {
            workAvailable_.notify_one();
        }
        while (batch.next < batch.count) {
            const std::size_t index = claim(batch);
            lock.unlock();
            execute(batch, index);
            lock = lockBriefly(mutex_);
            finish(batch);
        }
        batchDone_.wait(lock, [&] { return batch.unfinished == 0; });
    }
    if (batch.error) {
        std::rethrow_exception(batch.error);
    }
}

void HelperPool::serve() {
    auto lock = lockBriefly(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            lock.unlock();
            spinForWork();
            lock = lockBriefly(mutex_);
        }
        workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;
        }
        Batch& batch = *queue_.front();
        const std::size_t index = claim(batch);
        lock.unlock();
        execute(batch, index);
        lock = lockBriefly(mutex_);
        finish(batch);
    }
}

// Without the lock: waits a little for a batch to be queued, without sleeping.
void HelperPool::spinForWork() noexcept {
    spinning_.fetch_add(1, std::memory_order_acq_rel);
    const auto giveUp = std::chrono::steady_clock::now() + idleSpin;
    for (bool looking = true; looking;) {
        for (int i = 0; i < 64 && looking; ++i) {
            looking = queued_.load(std::memory_order_acquire) == 0;
            pauseWhileSpinning();
        }
        looking = looking && std::chrono::steady_clock::now() < giveUp;
    }
    spinning_.fetch_sub(1, std::memory_order_acq_rel);
}

// Under the lock: takes the next index and retires the batch from the queue once its last
// index is taken.
std::size_t HelperPool::claim(Batch& batch) {
    const std::size_t index = batch.next++;
    if (batch.next == batch.count) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), &batch));
        queued_.store(queue_.size(), std::memory_order_release);
    }
    return index;
}

void HelperPool::execute(Batch& batch, std::size_t index) noexcept {
    try {
        batch.call(batch.context, index);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!batch.error) {
            batch.error = std::current_exception();
        }
    }
}

// Under the lock. The batch lives on its caller's stack: after the last finish wakes the
// caller, nobody touches it again.
void HelperPool::finish(Batch& batch) {
    if (--batch.unfinished == 0) {
        batchDone_.notify_all();
    }
}

}  // namespace orlinde
