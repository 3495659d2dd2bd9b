#pragma once

#include <chrono>
#include <functional>

namespace orlinde::test {

// Runs the event loop until the condition holds; false when the time ran out.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs the event loop for a while, delivering whatever arrives.
void processEventsFor(std::chrono::milliseconds duration);

}  // namespace orlinde::test
