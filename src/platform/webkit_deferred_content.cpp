// Bringing in what a page defers until it is seen or needed.
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>

#include "platform/page_scripts.h"
#include "platform/webkit_browser.h"

namespace vistrel {

namespace {

using std::chrono::milliseconds;

// Still drawn by GTK (its alpha is a whole 1/255), yet not to be seen.
constexpr double kAlmostTransparent = 0.005;

}  // namespace

MissingContent WebKitBrowser::LoadDeferredContent(milliseconds limit) {
    if (limit.count() <= 0 || drawing_ || loading_deferred_ || !HasDocument()) return {};
    const BusyScope busy(*this, loading_deferred_);
    const std::shared_ptr<bool> alive = alive_;
    // A view hidden by opacity 0 is never drawn, so the engine gets no frames and the page
    // no rendering updates: no animation frames, no intersection observers, no scroll events,
    // no lazy loading. Drawn all but transparent, it gets them. (Not for the whole capture: a
    // page-sized view drawn on screen costs the engine a page-sized frame buffer.)
    const bool hidden = !Visible() && widget_->get_mapped() && widget_->get_opacity() == 0.0;
    if (hidden) widget_->set_opacity(kAlmostTransparent);
    // The script ends itself a little before our bound, back at the page's top.
    const milliseconds script_limit = limit - std::min(milliseconds(250), limit / 5);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "limit", "d", static_cast<double>(script_limit.count()));
    const unsigned run = ++deferred_runs_;
    g_variant_dict_insert(&arguments, "run", "u", run);
    // The engine takes numbers and strings as arguments, not booleans.
    g_variant_dict_insert(&arguments, "walk", "u", watches_scrolling_ ? 1u : 0u);
    const ScriptAnswer answer =
        CallScriptFunction(view_.get(), scripts_.deferred_content, g_variant_dict_end(&arguments),
                           kScriptWorld, limit, GoneOrRestarted());
    if (!*alive) return {};
    // Frames that did not ask to load by now wait for the next run.
    allowed_frames_.clear();
    if (!answer.answered) {
        GVariantDict stop;
        g_variant_dict_init(&stop, nullptr);
        g_variant_dict_insert(&stop, "run", "u", run);
        StartScriptFunction(view_.get(), scripts_.stop_deferred_content, g_variant_dict_end(&stop),
                            kScriptWorld);
    }
    // Hidden the layout's way again, unless it was shown meanwhile.
    if (hidden && !Visible()) widget_->set_opacity(0.0);

    // The script's answer: "images frames fonts", the counts still missing.
    MissingContent missing;
    int fonts = 0;
    if (!answer.ok || !answer.value ||
        std::sscanf(answer.value->c_str(), "%d %d %d", &missing.images, &missing.frames, &fonts) !=
            3) {
        return MissingContent{.unknown = true};
    }
    missing.fonts = fonts != 0;
    return missing;
}

}  // namespace vistrel
