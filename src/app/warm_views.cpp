#include "app/warm_views.h"

#include <algorithm>
#include <utility>

namespace vistrel {

ReadyViews WarmViews::Take(std::size_t views) {
    wanted_ = std::clamp<std::size_t>(views, 1, kMostViews);
    // A view whose empty page still loads would take that page's late end for its next
    // page's: only views done with it go. Those still starting cannot stay either, since the
    // session is the batch's from now on.
    const auto loaded = std::partition(ready_.views.begin(), ready_.views.end(),
                                       [](const auto& view) { return view->PageLoaded(); });
    if (loaded == ready_.views.begin()) return {};
    ready_.views.erase(loaded, ready_.views.end());
    return std::exchange(ready_, ReadyViews{});
}

void WarmViews::Refill() {
    if (!ready_.session) ready_.session = NewEphemeralSession();
    while (ready_.views.size() < wanted_) {
        auto view = std::make_unique<WebKitBrowser>(ready_.session.get());
        view->StartWebProcess();
        ready_.views.push_back(std::move(view));
    }
}

}  // namespace vistrel
