#pragma once

// Tests only: dispatches the default main context while a test waits for what runs on it (a
// coroutine's next step, a timer). Needs GLib alone, so the rules' tests can use it.

#include <glib.h>

#include <chrono>
#include <functional>

namespace vistrel::testing {

// Dispatches until `done` holds or `limit` has passed; returns whether it holds.
inline bool DispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(limit.count()) + 1,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

// Dispatches for `duration`.
inline void DispatchFor(std::chrono::milliseconds duration) {
    DispatchUntil([] { return false; }, duration);
}

}  // namespace vistrel::testing
