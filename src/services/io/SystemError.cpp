#include "io/SystemError.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace orlinde {
namespace {

int orEINVAL(int errorNumber) {
    return errorNumber != 0 ? errorNumber : EINVAL;
}

std::string describe(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace

SystemError::SystemError(int errorNumber)
    : std::runtime_error(describe(orEINVAL(errorNumber))), errorNumber_(orEINVAL(errorNumber)) {}

void throwSystemError() {
    throw SystemError(errno);
}

}  // namespace orlinde
