#include "system/termination_signals.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace vistrel {

TerminationSignals::TerminationSignals(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        sources_.push_back(g_unix_signal_add(
            signal_number,
            [](gpointer data) -> gboolean {
                static_cast<TerminationSignals*>(data)->on_signal_();
                return G_SOURCE_CONTINUE;
            },
            this));
    }
}

TerminationSignals::~TerminationSignals() {
    for (const guint source : sources_) g_source_remove(source);
}

}  // namespace vistrel
