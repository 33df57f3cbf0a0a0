/*
 * Gathers the page scripts from the program's resources into one shared PageScripts. Scripts that
 * need the inner scroller's code get it put in front of their own text, so each can run by itself.
 */
#include "engine/page_scripts.h"

#include "toolkit/resources.h"

namespace vistrel {

const PageScripts& LoadPageScripts() {
    // Built by the first call, with other threads waiting for it. If a load throws, nothing is
    // kept and the next call tries again.
    static const PageScripts scripts = [] {
        const auto load = [](const char* name) {
            return LoadResourceText(std::string("scripts/") + name + ".js");
        };
        PageScripts loaded;
        loaded.frame_loaded = load("frame_loaded");
        loaded.scroll_watcher = load("scroll_watcher");
        // These share the grown scroller's code, defined anew in each document.
        const std::string inner_scroller = load("inner_scroller");
        loaded.body_size = inner_scroller + load("body_size");
        loaded.viewport = load("viewport");
        loaded.pin_and_measure = inner_scroller + load("pin_and_measure");
        loaded.scroller_held = inner_scroller + load("scroller_held");
        loaded.unpin = inner_scroller + load("unpin");
        loaded.deferred_content = inner_scroller + load("deferred_content");
        loaded.stop_deferred_content = load("stop_deferred_content");
        loaded.wait_for = load("wait_for");
        loaded.drawn_element = load("drawn_element");
        return loaded;
    }();
    return scripts;
}

}  // namespace vistrel
