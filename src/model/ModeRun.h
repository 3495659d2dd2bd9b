#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "BackgroundTask.h"

namespace orlinde {

class ModeRun;

// What a worker of a run holds of it: a way to hand results back to the GUI thread that
// drops them once the run is no longer current (reset, cancelled or superseded). Cheap to copy
// into the callbacks a service is given; safe from any thread.
class RunTicket {
public:
    // Runs `call` on the GUI thread later, with the mode's model as context, and only while
    // this run is still the current one when it arrives.
    template <typename Call>
    void deliver(Call&& call) const;
    // Runs `call` on the GUI thread later whether or not the run is still current.
    template <typename Call>
    void always(Call&& call) const {
        QMetaObject::invokeMethod(context_, std::forward<Call>(call), Qt::QueuedConnection);
    }

private:
    friend class ModeRun;
    RunTicket(QObject* context, const ModeRun* run, std::uint64_t generation)
        : context_(context), run_(run), generation_(generation) {}

    QObject* context_;
    const ModeRun* run_;
    std::uint64_t generation_;
};

// What every run of a mode has: one worker at a time, its cancellation, and a generation that
// every write of the worker is checked against, so that nothing from a reset or superseded run
// is ever written. Owned by a mode's model, on the GUI thread, and declared after the state
// its runs write: destroying it stops the worker and waits for it.
class ModeRun {
public:
    explicit ModeRun(QObject& context) : context_(&context) {}
    ModeRun(const ModeRun&) = delete;
    ModeRun& operator=(const ModeRun&) = delete;
    ~ModeRun() {
        if (task_) {
            task_->cancel();
        }
    }

    // Whether a worker has not ended yet; a reset run counts until its worker returns.
    bool isActive() const { return task_ != nullptr; }

    // Makes the current run stale: its late deliveries are dropped and its worker is asked to
    // stop. The worker's handle goes when the worker ends, as waiting for it here would block.
    void reset() {
        ++generation_;
        if (task_) {
            task_->cancel();
        }
    }

    // Starts `work(ticket, stopToken)` on a worker as the new current run, unless a worker is
    // still active (false then, and nothing starts). `ended` runs on the GUI thread once the
    // work has returned, current or not; the handle is gone by then, so it may start again.
    template <typename Work>
    bool start(Work&& work, std::function<void()> ended = {}) {
        if (task_) {
            return false;
        }
        ++generation_;
        const RunTicket ticket(context_, this, generation_);
        task_ = std::make_unique<BackgroundTask>(
            [this, ticket, work = std::forward<Work>(work),
             ended = std::move(ended)](std::stop_token stop) mutable {
                work(ticket, stop);
                ticket.always([this, ended = std::move(ended)] {
                    task_.reset();
                    if (ended) {
                        ended();
                    }
                });
            });
        return true;
    }

private:
    friend class RunTicket;
    bool isCurrent(std::uint64_t generation) const { return generation == generation_; }

    QObject* context_;
    std::uint64_t generation_ = 0;
    std::unique_ptr<BackgroundTask> task_;
};

template <typename Call>
void RunTicket::deliver(Call&& call) const {
    always([run = run_, generation = generation_, call = std::forward<Call>(call)]() mutable {
        if (run->isCurrent(generation)) {
            call();
        }
    });
}

}  // namespace orlinde
