#pragma once

#include "errors/ServiceError.h"

namespace orlinde {

// A failure of the operating system, carrying its POSIX error number. Its message is the
// system's own text for that number ("No such file or directory").
class SystemError : public ServiceError {
public:
    // An error number of 0 (none available) becomes EINVAL.
    explicit SystemError(int errorNumber);
    int errorNumber() const noexcept { return arguments().errorNumber; }

protected:
    // A failure the system reports with this number but that has a message of its own.
    SystemError(int errorNumber, ErrorCode code, ErrorArguments arguments);
};

// Throws SystemError for the current errno (EINVAL when errno is 0).
[[noreturn]] void throwSystemError();

// The generic failure to save a file, when nothing more precise is known.
class FileWriteError : public ServiceError {
public:
    FileWriteError() : ServiceError(ErrorCode::fileWriteFailed) {}
};

}  // namespace orlinde
