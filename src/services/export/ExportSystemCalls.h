#pragma once

#include <cstddef>
#include <sys/types.h>

namespace orlinde {

// The system calls of an export, one per step, so that tests can make any step fail the way
// a full disk or a failing device would. The product only ever uses the real calls. Every
// call that takes a folder works relative to that folder's descriptor.
struct ExportSystemCalls {
    // The destination as the kernel resolves it, links followed (O_PATH).
    int (*openDestination)(const char* path);
    // The folder that will hold the file, for the calls below and for fsync.
    int (*openFolder)(const char* path);
    int (*makeFolder)(int folder, const char* name);  // a new private folder (mkdirat)
    int (*createFile)(int folder, const char* name);  // a new, empty file opened for writing
    int (*setMode)(int descriptor, mode_t mode);      // fchmod
    ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
    int (*synchroniseFile)(int descriptor);
    int (*close)(int descriptor);
    int (*rename)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*synchroniseFolder)(int descriptor);
    // A FIFO or character device opened for writing, without waiting for a reader.
    int (*openWriteThrough)(const char* path);

    static const ExportSystemCalls& real() noexcept;
};

// The calls in use.
const ExportSystemCalls& exportSystemCalls() noexcept;

// For tests: replaces the calls of every export while it lives. Not for concurrent exports.
class ScopedExportSystemCalls {
public:
    explicit ScopedExportSystemCalls(const ExportSystemCalls& calls) noexcept;
    ~ScopedExportSystemCalls();

    ScopedExportSystemCalls(const ScopedExportSystemCalls&) = delete;
    ScopedExportSystemCalls& operator=(const ScopedExportSystemCalls&) = delete;

private:
    const ExportSystemCalls* previous_;
};

}  // namespace orlinde
