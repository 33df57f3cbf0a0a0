/*
 * Keeps a list of the resources a web view has begun to load and is still waiting for. The view's
 * signal leads to Follow, which, while starting_ is set, lists the resource and connects its
 * signals to Forget; Forget takes it off the list and calls arrived_. The handlers carry this
 * object as their data, which is how they are found again to be disconnected.
 */
#include "engine/webkit_followed_loads.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace vistrel {

FollowedLoads::FollowedLoads(WebKitWebView* view, std::function<void()> arrived)
    : view_(view), arrived_(std::move(arrived)) {
    g_signal_connect(
        view_, "resource-load-started",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                       gpointer self) { static_cast<FollowedLoads*>(self)->Follow(resource); }),
        this);
}

FollowedLoads::~FollowedLoads() {
    Stop();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void FollowedLoads::Start() {
    loads_.clear();
    starting_ = true;
}

void FollowedLoads::Stop() {
    starting_ = false;
    // Disconnected before the references go: the engine may keep a resource alive for longer, and
    // its handlers would still call this object.
    for (const auto& load : loads_) g_signal_handlers_disconnect_by_data(load.get(), this);
    loads_.clear();
}

std::vector<std::string> FollowedLoads::Missing() const {
    std::vector<std::string> uris;
    for (const auto& load : loads_) {
        const char* uri = webkit_web_resource_get_uri(load.get());
        uris.emplace_back(uri != nullptr ? uri : "");
    }
    return uris;
}

void FollowedLoads::Follow(WebKitWebResource* resource) {
    if (!starting_) return;
    loads_.emplace_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
    g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* load, gpointer self) {
                         static_cast<FollowedLoads*>(self)->Forget(load);
                     }),
                     this);
    g_signal_connect(resource, "failed",
                     G_CALLBACK(+[](WebKitWebResource* load, GError*, gpointer self) {
                         static_cast<FollowedLoads*>(self)->Forget(load);
                     }),
                     this);
    // Only pictures are waited for to the end; for anything else the answer's start is enough
    // (a stream or a long poll never ends).
    g_signal_connect(resource, "notify::response",
                     G_CALLBACK(+[](WebKitWebResource* load, GParamSpec*, gpointer self) {
                         WebKitURIResponse* response = webkit_web_resource_get_response(load);
                         const char* type = response != nullptr
                                                ? webkit_uri_response_get_mime_type(response)
                                                : nullptr;
                         // A type such as "image/png" stays listed until the load finishes or
                         // fails; "text/html", or no type at all, is forgotten now.
                         if (type != nullptr && std::string_view(type).substr(0, 6) == "image/") {
                             return;
                         }
                         static_cast<FollowedLoads*>(self)->Forget(load);
                     }),
                     this);
}

void FollowedLoads::Forget(WebKitWebResource* resource) {
    const auto found = std::find_if(loads_.begin(), loads_.end(), [resource](const auto& load) {
        return load.get() == resource;
    });
    if (found == loads_.end()) return;
    // Comes before the erase, which may drop the last reference to the resource. WebKit emits
    // "finished" after "failed" too, and without its handlers the load is not looked up again.
    g_signal_handlers_disconnect_by_data(resource, this);
    loads_.erase(found);
    // Called last, so that a callback asking Arrived sees the list without this load: of two
    // followed, the first call finds one left, the second none.
    arrived_();
}

}  // namespace vistrel
