#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "parallel/HelperPool.h"
#include "parallel/WorkSharing.h"

namespace orlinde {
namespace {

TEST(WorkSharing, RunsEveryIndexExactlyOnce) {
    for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
        std::vector<std::atomic<int>> runs(count);
        runInParallel(count, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "index " << i << " of " << count;
        }
    }
}

TEST(WorkSharing, NestedBatchesFinishEvenWhenEveryHelperIsBusy) {
    // More outer tasks than helpers, each forking again: only the callers taking part in
    // their own batches keeps this from waiting forever.
    const std::size_t outer = parallelism() * 2 + 1;
    std::atomic<std::size_t> innerRuns{0};
    runInParallel(outer, [&](std::size_t) {
        runInParallel(5, [&](std::size_t) { innerRuns.fetch_add(1); });
    });
    EXPECT_EQ(innerRuns.load(), outer * 5);
}

TEST(WorkSharing, RethrowsAfterEveryCallHasFinished) {
    std::atomic<int> finished{0};
    EXPECT_THROW(runInParallel(50,
                               [&](std::size_t i) {
                                   if (i % 10 == 3) {
                                       throw std::runtime_error("task failed");
                                   }
                                   finished.fetch_add(1);
                               }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 45);
}

TEST(WorkSharing, SpreadsWorkOverSeveralThreadsWhenThereAreProcessors) {
    if (parallelism() < 2) {
        GTEST_SKIP() << "one processor: everything runs on the caller";
    }
    // Each task waits until two distinct threads have joined, which only a second thread
    // can bring about.
    std::atomic<int> arrived{0};
    runInParallel(2, [&](std::size_t) {
        arrived.fetch_add(1);
        while (arrived.load() < 2) {
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(arrived.load(), 2);
}

// Starts as many threads as it is allowed, then fails as std::thread does when the process
// may have no more.
std::atomic<int> startsAllowed{0};
std::thread startWhileAllowed(std::function<void()> body) {
    if (startsAllowed.fetch_sub(1) <= 0) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return HelperPool::startThread(std::move(body));
}

template <typename Task>
void runOn(HelperPool& pool, std::size_t count, const Task& task) {
    pool.run(
        count, [](void* t, std::size_t i) { (*static_cast<const Task*>(t))(i); },
        const_cast<void*>(static_cast<const void*>(&task)));
}

// A start that fails part way must leave a working pool that owns every thread it started:
// helpers left running on a pool that is gone would touch freed memory.
TEST(HelperPool, WorksWithTheThreadsItGotWhenAStartFails) {
    struct Case {
        std::size_t wanted;
        int allowed;
        std::size_t helpers;
    };
    for (const Case& c : {Case{4, 0, 0}, Case{4, 2, 2}, Case{3, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << c.wanted << " wanted, " << c.allowed << " allowed");
        startsAllowed = c.allowed;
        HelperPool pool(c.wanted, &startWhileAllowed);
        ASSERT_EQ(pool.helperCount(), c.helpers);

        std::vector<std::atomic<int>> runs(200);
        std::mutex threadsGuard;
        std::set<std::thread::id> threads;
        const auto task = [&](std::size_t i) {
            runs[i].fetch_add(1);
            const std::lock_guard lock(threadsGuard);
            threads.insert(std::this_thread::get_id());
        };
        runOn(pool, runs.size(), task);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "index " << i;
        }
        EXPECT_LE(threads.size(), c.helpers + 1);
        if (c.helpers == 0) {
            EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
        }

        // One task per thread, each waiting for all: only every helper taking part ends it.
        std::atomic<std::size_t> arrived{0};
        const auto meet = [&](std::size_t) {
            arrived.fetch_add(1);
            while (arrived.load() < c.helpers + 1) {
                std::this_thread::yield();
            }
        };
        runOn(pool, c.helpers + 1, meet);
        EXPECT_EQ(arrived.load(), c.helpers + 1);
    }
}

}  // namespace
}  // namespace orlinde
