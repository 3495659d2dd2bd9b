/*
 * Keeps one constant table of the real system calls and an atomic pointer to the table in use,
 * which exportSystemCalls reads and ScopedExportSystemCalls swaps and later restores.
 */
#include "export/ExportSystemCalls.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlinde {
namespace {

const ExportSystemCalls realCalls = {
    .openDestination = [](const char* path) { return ::open(path, O_PATH | O_CLOEXEC); },
    .openFolder = [](const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
    .makeFolder = [](int folder, const char* name) { return ::mkdirat(folder, name, 0700); },
    .createFile =
        [](int folder, const char* name) {
            // O_EXCL makes an existing name, even a dangling link, fail with EEXIST instead of
            // being opened. The umask still narrows 0666: with 022 the file gets 0644.
            return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
        },
    .setMode = ::fchmod,
    .write = ::write,
    .synchroniseFile = ::fsync,
    .close = ::close,
    .rename = ::renameat,
    .synchroniseFolder = ::fsync,
    .openWriteThrough =
        [](const char* path) { return ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); },
};

std::atomic<const ExportSystemCalls*> active{&realCalls};

}  // namespace

const ExportSystemCalls& ExportSystemCalls::real() noexcept {
    return realCalls;
}

const ExportSystemCalls& exportSystemCalls() noexcept {
    return *active.load(std::memory_order_acquire);
}

// Only the address is kept, so the table must outlive this object. Nested scopes must end in
// reverse order, as each puts back the pointer it found.
ScopedExportSystemCalls::ScopedExportSystemCalls(const ExportSystemCalls& calls) noexcept
    : previous_(active.exchange(&calls, std::memory_order_acq_rel)) {}

ScopedExportSystemCalls::~ScopedExportSystemCalls() {
    active.store(previous_, std::memory_order_release);
}

}  // namespace orlinde
