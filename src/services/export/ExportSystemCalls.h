#pragma once

#include <cstddef>
#include <sys/types.h>

namespace orlinde {

// The system calls of an export, one per step, so that tests can make any step fail the way
// a full disk or a failing device would. The product only ever uses the real calls.
struct ExportSystemCalls {
    char* (*makeFolder)(char* pattern);   // mkdtemp
    int (*createFile)(const char* path);  // a new, empty file opened for writing
    ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
    int (*synchroniseFile)(int descriptor);
    int (*close)(int descriptor);
    int (*rename)(const char* from, const char* to);
    int (*openFolder)(const char* path);
    int (*synchroniseFolder)(int descriptor);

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
