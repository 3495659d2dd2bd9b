/*
 * Keeps the table of real system calls and an atomic pointer to the table in use, read anew by
 * each exportSystemCalls(). A scope object swaps the pointer and later restores the previous one,
 * so nested scopes must end in reverse order.
 */
#include "export/ExportSystemCalls.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace orlinde {
namespace {

const ExportSystemCalls realCalls = {
    .makeFolder = ::mkdtemp,
    .createFile =
        [](const char* path) {
            // O_EXCL makes the call fail when the path already exists, so no existing file is
            // opened.
            return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        },
    .write = ::write,
    .synchroniseFile = ::fsync,
    .close = ::close,
    .rename = ::rename,
    .openFolder = [](const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
    .synchroniseFolder = ::fsync,
};

std::atomic<const ExportSystemCalls*> active{&realCalls};

}  // namespace

const ExportSystemCalls& ExportSystemCalls::real() noexcept {
    return realCalls;
}

const ExportSystemCalls& exportSystemCalls() noexcept {
    return *active.load(std::memory_order_acquire);
}

ScopedExportSystemCalls::ScopedExportSystemCalls(const ExportSystemCalls& calls) noexcept
    : previous_(active.exchange(&calls, std::memory_order_acq_rel)) {}

ScopedExportSystemCalls::~ScopedExportSystemCalls() {
    active.store(previous_, std::memory_order_release);
}

}  // namespace orlinde
