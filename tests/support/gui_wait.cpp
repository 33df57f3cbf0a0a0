/*
 * Adapts the platform's main loop iteration to waits on a condition or a time.
 */
#include "support/gui_wait.h"

#include "platform/main_loop.h"

namespace vistrel::testing {

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return IterateUntil(done, limit);
}

void RunFor(std::chrono::milliseconds duration) {
    // The condition never holds, so the limit ends the wait.
    IterateUntil([] { return false; }, duration);
}

}  // namespace vistrel::testing
