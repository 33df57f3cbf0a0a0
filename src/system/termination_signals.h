#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace vistrel {

// While it lives, SIGTERM, SIGHUP and SIGINT (log-out, a closed terminal, Ctrl+C) no longer
// kill the process: `on_signal` runs from the main loop instead, once the handler under way has
// returned.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> on_signal);
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> on_signal_;
    std::vector<guint> sources_;
};

}  // namespace vistrel
