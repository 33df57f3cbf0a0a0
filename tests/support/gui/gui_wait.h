#pragma once

// The tests' own waits on the main loop: they dispatch the default main context until what they
// wait for holds, each within a bound. The program never loops like this (its steps are
// coroutines, base/task.h); a test drives them from ordinary code.

#include <chrono>
#include <functional>

namespace vistrel::testing {

using WaitClock = std::chrono::steady_clock;

// Dispatches the default main context's events, sleeping in the main loop between them, until
// `ready` holds or `deadline` passes; returns whether `ready` holds. Other handlers run
// meanwhile, so `ready` must only look at what survives them. The deadline holds whatever dialog
// a handler opens meanwhile: one whose own loop is still running then is closed.
bool IterateUntil(const std::function<bool()>& ready, WaitClock::time_point deadline);

// The same with a bound measured from now.
inline bool IterateUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    return IterateUntil(ready, WaitClock::now() + limit);
}

// Runs the main loop until `done` holds or `limit` has passed; returns whether it holds.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the main loop for a while, for events that should have arrived by then.
void RunFor(std::chrono::milliseconds duration);

}  // namespace vistrel::testing
