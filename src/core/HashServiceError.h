#pragma once

#include <stdexcept>

namespace orlinde {

// The errors of the hashing services. Each case carries its fixed, user-visible message,
// returned by what(). Raised already by the pipeline (noAlgorithms), hence in the core.
class HashServiceError : public std::runtime_error {
public:
    enum class Code { notRegularFile, noAlgorithms, fileChangedDuringRead };

    explicit HashServiceError(Code code);
    Code code() const noexcept { return code_; }

    static const char* message(Code code) noexcept;

private:
    Code code_;
};

}  // namespace orlinde
