#include "errors/ServiceError.h"

#include <utility>

#include "errors/ErrorCatalog.h"

namespace orlinde {

ServiceError::ServiceError(ErrorCode code, ErrorArguments arguments)
    : std::runtime_error(englishMessage(code, arguments)),
      errorCode_(code),
      arguments_(std::move(arguments)) {}

}  // namespace orlinde
