/*
 * Take hands out the whole prepared set and notes its clamped size, 9 views giving 4 processes;
 * Refill later builds a new set that large.
 */
#include "app/warm_views.h"

#include <algorithm>
#include <utility>

namespace vistrel {

ReadyViews WarmViews::Take(std::size_t views) {
    wanted_ = std::clamp<std::size_t>(views, 1, kMostProcesses);
    return std::exchange(ready_, ReadyViews{});
}

void WarmViews::Refill() {
    if (!ready_.session) ready_.session = NewEphemeralSession();
    while (ready_.processes.size() < wanted_) {
        ready_.processes.push_back(std::make_unique<StartedWebProcess>(ready_.session.get()));
    }
}

}  // namespace vistrel
