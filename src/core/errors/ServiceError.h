#pragma once

#include <stdexcept>

#include "errors/ErrorCode.h"

namespace orlinde {

// The base of every error the core and the services raise for the user to read: a code with
// its arguments. what() is the English message the catalog forms from them, made once here.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(ErrorCode code, ErrorArguments arguments = {});

    ErrorCode errorCode() const noexcept { return errorCode_; }
    const ErrorArguments& arguments() const noexcept { return arguments_; }

private:
    ErrorCode errorCode_;
    ErrorArguments arguments_;
};

}  // namespace orlinde
