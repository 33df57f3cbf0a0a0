/*
 * Tracks whether a view's web process lives and answers, using the death count to tell news of the
 * present process from older news.
 */
#include "engine/webkit_process_health.h"

namespace vistrel {

bool WebProcessHealth::Ended() {
    gone_ = true;
    ++deaths_;
    not_responding_ = false;
    const bool ours = ending_;
    ending_ = false;
    if (!ours) engine_answered_ = true;
    return ours;
}

bool WebProcessHealth::NoteScript(bool answered, unsigned deaths, std::chrono::milliseconds limit,
                                  bool page_asking) {
    // A script begun at death count 2 says nothing once the count is 3.
    if (deaths != deaths_) return false;
    const bool was = not_responding_;
    if (answered) {
        not_responding_ = false;
    } else if (!page_asking && limit >= kProbeLimit) {
        not_responding_ = true;
    }
    return not_responding_ != was;
}

}  // namespace vistrel
