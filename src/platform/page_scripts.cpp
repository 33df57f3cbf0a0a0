/*
 * Loads the page scripts as resource texts once and hands each caller a reference to the same set.
 */
#include "platform/page_scripts.h"

#include "platform/resources.h"

namespace vistrel {

const PageScripts& LoadPageScripts() {
    // Built on the first call; should a load throw, nothing is kept and the next call starts over.
    static const PageScripts scripts = [] {
        const auto load = [](const char* name) {
            // The name "viewport" asks for "scripts/viewport.js".
            return LoadResourceText(std::string("scripts/") + name + ".js");
        };
        PageScripts loaded;
        loaded.frame_loaded = load("frame_loaded");
        loaded.scroll_watcher = load("scroll_watcher");
        loaded.body_size = load("body_size");
        loaded.viewport = load("viewport");
        loaded.scroll_bar_width = load("scroll_bar_width");
        loaded.pin_and_measure = load("pin_and_measure");
        loaded.unpin = load("unpin");
        loaded.deferred_content = load("deferred_content");
        loaded.stop_deferred_content = load("stop_deferred_content");
        return loaded;
    }();
    return scripts;
}

}  // namespace vistrel
