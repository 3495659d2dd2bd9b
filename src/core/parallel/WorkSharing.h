#pragma once

#include <cstddef>
#include <utility>

namespace orlinde {

// Threads that can run tasks at the same time, the calling thread included: the processors
// this process may run on. At least 1.
std::size_t parallelism() noexcept;

namespace work_sharing_detail {
void runInParallel(std::size_t count, void (*call)(void*, std::size_t), void* context);
}

// Runs task(i) for every i in [0, count) on the process's shared helper threads and on the
// calling thread, and returns once every call has finished. The caller always takes part, so
// a task may itself call runInParallel without any risk of deadlock, and work goes on even
// when every helper is busy, or when the system gave fewer helpers than processors, or none.
// When calls throw, the first exception is rethrown once all calls have finished.
template <typename Task>
void runInParallel(std::size_t count, Task&& task) {
    work_sharing_detail::runInParallel(
        count,
        [](void* context, std::size_t index) {
            (*static_cast<std::remove_reference_t<Task>*>(context))(index);
        },
        const_cast<void*>(static_cast<const void*>(&task)));
}

}  // namespace orlinde
