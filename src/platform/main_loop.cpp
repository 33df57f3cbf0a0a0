#include "platform/main_loop.h"

namespace vistrel {

bool IterateUntil(const std::function<bool()>& ready, MainLoopClock::time_point deadline) {
    if (ready()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MainLoopClock::now())
            .count();
    if (left <= 0) return false;
    // The timer wakes the loop at the deadline; every other wake-up is an event to dispatch.
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(left) + 1,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!ready() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return ready();
}

}  // namespace vistrel
