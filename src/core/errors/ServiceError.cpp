/*
 * Pairs the what() text of each exception with the code and arguments it was formed from.
 */
#include "errors/ServiceError.h"

#include <utility>

#include "errors/ErrorCatalog.h"

namespace orlinde {

ErrorDescription::ErrorDescription(ErrorCode code, ErrorArguments arguments)
    : errorCode_(code), arguments_(std::move(arguments)) {}

// Bases initialize in the order the class declares them, so englishMessage reads arguments before
// they are moved away.
ServiceError::ServiceError(ErrorCode code, ErrorArguments arguments)
    : std::runtime_error(englishMessage(code, arguments)),
      ErrorDescription(code, std::move(arguments)) {}

InvalidSettingError::InvalidSettingError(ErrorCode code, ErrorArguments arguments)
    : std::invalid_argument(englishMessage(code, arguments)),
      ErrorDescription(code, std::move(arguments)) {}

}  // namespace orlinde
