#pragma once

#include <stdexcept>

#include "errors/ErrorCode.h"

namespace orlinde {

// What every error raised for the user to read carries beside its exception class: a code
// with its arguments. The exception's what() is the English message the catalog forms from
// them, made once when the error is.
class ErrorDescription {
public:
    ErrorDescription(ErrorCode code, ErrorArguments arguments);
    virtual ~ErrorDescription() = default;

    ErrorCode errorCode() const noexcept { return errorCode_; }
    const ErrorArguments& arguments() const noexcept { return arguments_; }

private:
    ErrorCode errorCode_;
    ErrorArguments arguments_;
};

// The base of the errors of the core and the services.
class ServiceError : public std::runtime_error, public ErrorDescription {
public:
    explicit ServiceError(ErrorCode code, ErrorArguments arguments = {});
};

// A setting of the program's own that cannot be followed (a variant this processor lacks, an
// ORLINDE_ENGINES it does not understand): an invalid argument, as callers tell it apart.
class InvalidSettingError : public std::invalid_argument, public ErrorDescription {
public:
    explicit InvalidSettingError(ErrorCode code, ErrorArguments arguments = {});
};

}  // namespace orlinde
