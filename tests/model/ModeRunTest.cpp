/*
 * Exercises the life of a background run: starting a worker, delivering its calls through a
 * ticket, resetting it and destroying its owner. Workers are held at a gate so that the reset or
 * destruction happens while they are still running. Counters changed by delivered calls are read
 * after waiting on the event loop.
 */
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <QObject>
#include <gtest/gtest.h>

#include "EventLoopWaiting.h"
#include "ModeRun.h"

namespace orlinde {
namespace {

using test::waitUntil;

// A worker that waits for the test to let it go, so that resets land while it runs.
struct Gate {
    std::atomic<bool> open = false;
    // Returns when the gate opens or a stop is requested, whichever is seen first, polling about
    // once a millisecond.
    void waitOpen(const std::stop_token& stop) const {
        while (!open && !stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(ModeRun, DeliversWhileCurrentAndDropsWhatAResetRunSendsLate) {
    QObject context;
    ModeRun run(context);
    Gate gate;
    int delivered = 0;
    int ended = 0;
    ASSERT_TRUE(run.start(
        [&](RunTicket ticket, std::stop_token) {
            ticket.deliver([&] { ++delivered; });
            // This loop ignores the stop token on purpose, so the worker outlives the reset and
            // only the gate lets it reach the second delivery.
            while (!gate.open) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ticket.deliver([&] { delivered += 100; });  // after the reset: dropped
        },
        [&] { ++ended; }));
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    EXPECT_TRUE(run.isActive());
    run.reset();
    // A reset run counts until its worker returns: nothing new starts beside it.
    EXPECT_FALSE(run.start([](RunTicket, std::stop_token) {}));
    gate.open = true;
    // The end callback runs for a reset run too, and by then the late delivery would have made the
    // count 101 instead of 1.
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(run.isActive());
    EXPECT_TRUE(run.start([](RunTicket, std::stop_token) {}));
}

TEST(ModeRun, ResetAsksTheWorkerToStopAndANewRunSupersedesTheOldTicket) {
    QObject context;
    ModeRun run(context);
    Gate gate;
    std::atomic<bool> sawStop = false;
    std::optional<RunTicket> stale;
    ASSERT_TRUE(run.start([&](RunTicket ticket, std::stop_token stop) {
        // The worker stores its ticket for use after the run; the test touches it again only once
        // the run is inactive.
        stale = ticket;
        gate.waitOpen(stop);
        sawStop = stop.stop_requested();
    }));
    run.reset();
    ASSERT_TRUE(waitUntil([&] { return !run.isActive(); }));
    EXPECT_TRUE(sawStop);

    int delivered = 0;
    ASSERT_TRUE(run.start([&](RunTicket ticket, std::stop_token) {
        // The stale call is sent first, so if it were let through the count would go 1, then 11,
        // and the wait for exactly 10 could not succeed.
        stale->deliver([&] { ++delivered; });
        ticket.deliver([&] { delivered += 10; });
    }));
    ASSERT_TRUE(waitUntil([&] { return delivered == 10 && !run.isActive(); }));
}

// The gate is never opened, so the worker can leave its wait only through the stop request. The
// flag is set as its last act and is declared outside the inner scope, so it can be read once the
// run is gone.
TEST(ModeRun, DestroyingTheRunStopsAndJoinsItsWorker) {
    QObject context;
    std::atomic<bool> returned = false;
    {
        ModeRun run(context);
        Gate gate;
        ASSERT_TRUE(run.start([&](RunTicket, std::stop_token stop) {
            gate.waitOpen(stop);
            returned = true;
        }));
    }
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace orlinde
