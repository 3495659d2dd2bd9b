/*
 * Runs a counted set of tasks on one process-wide HelperPool, or in a plain loop on the calling
 * thread when there is a single task or processor. On either path a task that throws does not stop
 * the others; the first exception kept is rethrown at the end.
 */
#include "parallel/WorkSharing.h"

#include <algorithm>
#include <exception>
#include <sched.h>
#include <thread>

#include "parallel/HelperPool.h"

namespace orlinde {
namespace {

std::size_t processorsAvailable() noexcept {
    // The affinity mask can allow fewer processors than the machine has. Both returns give at
    // least 1, even where hardware_concurrency() reports 0, so the subtraction in sharedPool()
    // cannot wrap.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// One helper fewer than the processors, because the thread that calls run() works too: 8
// processors give 7 helpers.
HelperPool& sharedPool() {
    // Never destroyed: helper threads may still be waiting for work while the process exits.
    static HelperPool* const shared = new HelperPool(processorsAvailable() - 1);
    return *shared;
}

}  // namespace

std::size_t parallelism() noexcept {
    static const std::size_t processors = processorsAvailable();
    return processors;
}

void work_sharing_detail::runInParallel(std::size_t count, void (*call)(void*, std::size_t),
                                        void* context) {
    if (count > 1 && parallelism() > 1) {
        sharedPool().run(count, call, context);
        return;
    }
    std::exception_ptr error;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            call(context, i);
        } catch (...) {
            if (!error) {
                error = std::current_exception();
            }
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace orlinde
