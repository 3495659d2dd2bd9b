/*
 * Routes three signals through a detached thread and lets a blocked read give way to them. The
 * first signal is stored, then stop is requested, then a byte enters the pipe that underflow()
 * polls beside its input. underflow() leaves that byte unread, so the pipe stays readable and
 * later refills end too.
 */
#include "Interrupts.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "CliSupport.h"

namespace orlinde::cli {

InterruptWatcher::InterruptWatcher() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&signals, signal);
    }
    // Set before the thread starts, because a new thread inherits the mask and sigwait needs these
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (pipe2(wakePipe_, O_CLOEXEC) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
    }
    std::thread([signals, source = stopSource_, first = firstSignal_,
                 wake = wakePipe_[1]]() mutable {
        int received = 0;
        while (sigwait(&signals, &received) == 0) {
            if (source.stop_requested()) {
                // SIGINT is 2, so a second Ctrl+C exits with 130; no destructors run.
                _exit(128 + received);
            }
            // Stored before the stop request, so whoever sees the stop finds the number.
            first->store(received);
            source.request_stop();
            if (wake >= 0) {
                const char byte = 1;
                [[maybe_unused]] const ssize_t written = write(wake, &byte, 1);
            }
        }
    }).detach();
}

InterruptibleInputBuffer::int_type InterruptibleInputBuffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    pollfd descriptors[2] = {{descriptor_, POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
    const nfds_t count = wakeDescriptor_ >= 0 ? 2 : 1;
    while (true) {
        if (poll(descriptors, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return traits_type::eof();
        }
        // Checked before the input, so an interrupt wins even when data is waiting.
        if (count == 2 && descriptors[1].revents != 0) {
            return traits_type::eof();
        }
        const ssize_t got = read(descriptor_, buffer_, sizeof buffer_);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace orlinde::cli
