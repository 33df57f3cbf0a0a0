#pragma once

// What the capture service keeps ready between its batches: a fresh session of the batch's kind
// (in memory only, never used) and web processes already started in it, so that a handed-over
// batch's views begin loading their first pages at once instead of waiting for the engine to
// launch a process for each.

#include <webkit/webkit.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "base/glib_holders.h"
#include "engine/webkit_browser.h"

namespace vistrel {

// A session and the web processes started in it, handed to one batch, which is then their only
// user: each of its views draws beside one of them.
struct ReadyViews {
    GObjectPtr<WebKitNetworkSession> session;
    std::vector<std::unique_ptr<StartedWebProcess>> processes;
};

class WarmViews {
public:
    // At most this many processes wait at once: each holds a web process's memory.
    static constexpr std::size_t kMostProcesses = 4;

    WarmViews() = default;
    WarmViews(const WarmViews&) = delete;
    WarmViews& operator=(const WarmViews&) = delete;

    // The session and the processes in it, for one batch that draws with `views` views at once;
    // empty when a batch has taken them and Refill() has not been called since. The next
    // Refill() starts as many processes as this batch wanted, up to kMostProcesses.
    ReadyViews Take(std::size_t views);

    // Makes a session and processes ready again where they were taken; nothing when they wait
    // already.
    void Refill();

private:
    ReadyViews ready_;
    std::size_t wanted_ = 1;
};

}  // namespace vistrel
