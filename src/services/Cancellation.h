#pragma once

#include <stop_token>

namespace orlinde {

// How a cancelled operation ends. Deliberately not a std::exception: code that reports
// errors to the user catches std::exception, so a cancellation can never be shown as one.
struct CancellationError {};

// Background work tests its stop token at fixed points and ends with CancellationError.
inline void throwIfCancelled(const std::stop_token& stopToken) {
    if (stopToken.stop_requested()) {
        throw CancellationError{};
    }
}

}  // namespace orlinde
