#include "support/gui/gui_wait.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace vistrel::testing {

namespace {

// The windows shown now that belong to another window: dialogs.
std::vector<GtkWindow*> ShownDialogs() {
    std::vector<GtkWindow*> dialogs;
    if (!gtk_is_initialized()) return dialogs;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* window = static_cast<GtkWindow*>(item->data);
        if (gtk_window_get_transient_for(window) != nullptr &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            dialogs.push_back(window);
        }
    }
    g_list_free(toplevels);
    return dialogs;
}

struct Deadline {
    bool expired = false;
    int depth = 0;                    // the main loop's depth where the wait runs
    std::vector<GtkWindow*> dialogs;  // those shown before it began
};

gboolean Expire(gpointer data) {
    auto& deadline = *static_cast<Deadline*>(data);
    deadline.expired = true;
    // Deeper than the wait's own iteration, a dialog's loop runs inside it (a print dialog, a
    // message box) and would hold the wait until a person answers: the dialogs shown since the
    // wait began are closed, which ends their loops.
    if (g_main_depth() > deadline.depth + 1) {
        for (GtkWindow* dialog : ShownDialogs()) {
            const auto& before = deadline.dialogs;
            if (std::find(before.begin(), before.end(), dialog) == before.end()) {
                gtk_window_close(dialog);
            }
        }
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

bool IterateUntil(const std::function<bool()>& ready, WaitClock::time_point deadline) {
    if (ready()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaitClock::now()).count();
    if (left <= 0) return false;
    // The timer wakes the loop at the deadline; every other wake-up is an event to dispatch.
    Deadline state{false, g_main_depth(), ShownDialogs()};
    const guint timer = g_timeout_add(static_cast<guint>(left) + 1, &Expire, &state);
    while (!ready() && !state.expired) g_main_context_iteration(nullptr, TRUE);
    if (!state.expired) g_source_remove(timer);
    return ready();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return IterateUntil(done, limit);
}

void RunFor(std::chrono::milliseconds duration) {
    IterateUntil([] { return false; }, duration);
}

}  // namespace vistrel::testing
