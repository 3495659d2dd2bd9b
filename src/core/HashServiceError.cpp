/*
 * Maps each hashing error code to its fixed message and hands that to std::runtime_error.
 */
#include "HashServiceError.h"

namespace orlinde {

HashServiceError::HashServiceError(Code code) : std::runtime_error(message(code)), code_(code) {}

const char* HashServiceError::message(Code code) noexcept {
    switch (code) {
        case Code::notRegularFile:
            return "The selected item is not a regular file.";
        case Code::noAlgorithms:
            return "Select at least one checksum algorithm.";
        case Code::fileChangedDuringRead:
            return "The file changed while it was being read. Run the operation again on a "
                   "stable file.";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an unhandled case.
    return "";
}

}  // namespace orlinde
