#pragma once

#include <chrono>
#include <functional>

namespace vistrel::testing {

// Runs the main loop until `done` holds or `limit` has passed; returns whether it holds.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the main loop for a while, for events that should have arrived by then.
void RunFor(std::chrono::milliseconds duration);

}  // namespace vistrel::testing
