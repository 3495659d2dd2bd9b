/*
 * Forwards codes and arguments to ServiceError, and takes the wording of a code from the shared
 * message templates.
 */
#include "HashServiceError.h"

#include <utility>

#include "errors/ErrorCatalog.h"

namespace orlinde {

HashServiceError::HashServiceError(Code code) : ServiceError(code) {}

HashServiceError::HashServiceError(Code code, ErrorArguments arguments)
    : ServiceError(code, std::move(arguments)) {}

const char* HashServiceError::message(Code code) noexcept {
    return messageTemplate(code).text;
}

}  // namespace orlinde
