#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orlinde
