#pragma once

#include "errors/ServiceError.h"

namespace orlinde {

// The errors of reading what the user chose: a file to hash or compare, or a checksum list
// (ChecksumListReadError, worded for the list). The read guard's codes, notRegularFile and
// fileChangedDuringRead, are the same for both; noAlgorithms is raised already by the
// pipeline, hence in the core.
class HashServiceError : public ServiceError {
public:
    using Code = ErrorCode;

    explicit HashServiceError(Code code);
    Code code() const noexcept { return errorCode(); }

    // The message of a code without arguments (a file's wording).
    static const char* message(Code code) noexcept;

protected:
    HashServiceError(Code code, ErrorArguments arguments);
};

}  // namespace orlinde
