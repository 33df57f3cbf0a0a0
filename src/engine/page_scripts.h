#pragma once

#include <string>

namespace vistrel {

// The scripts the browser layer runs in pages, from resources/scripts/ (see each file for what
// it does and gives).
struct PageScripts {
    std::string frame_loaded;           // user script in every frame: reports its completion
    std::string scroll_watcher;         // user script in the page's world: does it watch scrolling
    std::string body_size;              // the document's scroll size, "[w,h]"
    std::string viewport;               // the viewport and its content area, "[w,h,cw,ch]"
    std::string pin_and_measure;        // fixed elements pinned; "[w,h,r,g,b]"
    std::string scroller_held;          // is the grown scroller still grown: "none|held|lost"
    std::string unpin;                  // undoes pin_and_measure
    std::string deferred_content;       // function body (limit, run, walk)
    std::string stop_deferred_content;  // function body (run)
    std::string wait_for;               // function body (selector, limit)
    std::string drawn_element;          // function body (selector)
};

// The scripts, read from the program's resources the first time and kept. Throws AppError when
// one is missing.
const PageScripts& LoadPageScripts();

}  // namespace vistrel
