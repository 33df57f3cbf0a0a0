#pragma once

// What the page starts loading while its deferred content is brought in, followed until it has
// arrived: the page's scripts may fetch a picture before they put it into the document (a
// preloading Image, a fetch), where the script's look at the document's images cannot see it.

#include <functional>
#include <string>
#include <vector>

#include "base/glib_holders.h"

// Declared as WebKit's header declares them, so this header needs none of WebKit's.
typedef struct _WebKitWebView WebKitWebView;          // NOLINT(bugprone-reserved-identifier)
typedef struct _WebKitWebResource WebKitWebResource;  // NOLINT(bugprone-reserved-identifier)

namespace vistrel {

class FollowedLoads {
public:
    // Follows what `view` loads while asked to; `arrived` is called as each load followed ends.
    FollowedLoads(WebKitWebView* view, std::function<void()> arrived);
    ~FollowedLoads();
    FollowedLoads(const FollowedLoads&) = delete;
    FollowedLoads& operator=(const FollowedLoads&) = delete;

    // From now on, each load the page starts is followed (those followed before are forgotten).
    void Start();
    // The loads that have started are followed on; no new ones are.
    void StopStarting() { starting_ = false; }
    // No load is followed any longer.
    void Stop();
    // Every load followed has arrived.
    bool Arrived() const { return loads_.empty(); }
    // The addresses of those that have not.
    std::vector<std::string> Missing() const;

private:
    void Follow(WebKitWebResource* resource);
    void Forget(WebKitWebResource* resource);

    WebKitWebView* view_;
    std::function<void()> arrived_;
    std::vector<GObjectPtr<WebKitWebResource>> loads_;
    bool starting_ = false;
};

}  // namespace vistrel
