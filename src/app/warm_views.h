#pragma once

// What the capture service keeps ready between its batches: a fresh session of the batch's kind
// (in memory only, never used) and views in it whose web processes have already started, so
// that a handed-over batch begins loading its first page at once instead of waiting for the
// engine to launch a process.

#include <webkit/webkit.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "base/glib_holders.h"
#include "engine/webkit_browser.h"

namespace vistrel {

// A session and the views made in it, handed to one batch, which is then their only user.
struct ReadyViews {
    GObjectPtr<WebKitNetworkSession> session;
    std::vector<std::unique_ptr<WebKitBrowser>> views;
};

class WarmViews {
public:
    // At most this many views wait at once: each holds a web process's memory.
    static constexpr std::size_t kMostViews = 4;

    WarmViews() = default;
    WarmViews(const WarmViews&) = delete;
    WarmViews& operator=(const WarmViews&) = delete;

    // The session and the views in it that are ready, for one batch that draws with `views`
    // views at once; empty when none is (a batch came before the last one's were made again).
    // The next Refill() makes as many views as this batch wanted, up to kMostViews.
    ReadyViews Take(std::size_t views);

    // Makes a session and views ready again where they were taken; nothing when they wait
    // already.
    void Refill();

    std::size_t ViewsReady() const { return ready_.views.size(); }

private:
    ReadyViews ready_;
    std::size_t wanted_ = 1;
};

}  // namespace vistrel
