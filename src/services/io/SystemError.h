#pragma once

#include <stdexcept>

namespace orlinde {

// A failure of the operating system, carrying its POSIX error number. Its message is the
// system's own text for that number ("No such file or directory").
class SystemError : public std::runtime_error {
public:
    // An error number of 0 (none available) becomes EINVAL.
    explicit SystemError(int errorNumber);
    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

// Throws SystemError for the current errno (EINVAL when errno is 0).
[[noreturn]] void throwSystemError();

// The generic failure to save a file, when nothing more precise is known.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError() : std::runtime_error("The file couldn't be saved.") {}
};

}  // namespace orlinde
