/*
 * Turns an error number into a thrown error; both constructors pass through withNumber, so the
 * stored number is never 0.
 */
#include "io/SystemError.h"

#include <cerrno>
#include <utility>

namespace orlinde {
namespace {

int orEINVAL(int errorNumber) {
    return errorNumber != 0 ? errorNumber : EINVAL;
}

ErrorArguments withNumber(ErrorArguments arguments, int errorNumber) {
    arguments.errorNumber = orEINVAL(errorNumber);
    return arguments;
}

}  // namespace

SystemError::SystemError(int errorNumber) : SystemError(errorNumber, ErrorCode::systemError, {}) {}

SystemError::SystemError(int errorNumber, ErrorCode code, ErrorArguments arguments)
    : ServiceError(code, withNumber(std::move(arguments), errorNumber)) {}

void throwSystemError() {
    // Any call made between the failure and this read of errno may overwrite the number.
    throw SystemError(errno);
}

}  // namespace orlinde
