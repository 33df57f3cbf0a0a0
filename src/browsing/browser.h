#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/task.h"
#include "browsing/draw_outcome.h"
#include "controls/controls.h"

namespace vistrel {

class Surface;

// What of the content a page defers had still not arrived when the wait for it ended.
struct MissingContent {
    int images = 0;        // pictures still loading
    int frames = 0;        // frames made eager that had not loaded
    bool fonts = false;    // web fonts still loading
    bool unknown = false;  // the page did not say in time
    // The page watches what comes into view, but was not seen at every position down to its
    // bottom (no rendering updates, or the bound came first): what it would load is not known.
    bool unwalked = false;
    // The page kept the element its content scrolls in to its own size: only what that showed
    // was drawn.
    bool scrolling_content_cut = false;
    bool Any() const {
        return images > 0 || frames > 0 || fonts || unknown || unwalked || scrolling_content_cut;
    }
};

// What is said of a browser engine that has not answered within `limit` of being asked for its
// first page: its processes did not start, or hang.
inline std::string EngineNotStartedText(std::chrono::seconds limit) {
    return "The browser engine did not start within " + std::to_string(limit.count()) + " seconds.";
}

// The document body's scroll size in pixels.
struct ScrollSize {
    int width = 0;
    int height = 0;
};

// One element of the page, named by a CSS selector, as a whole-document drawing holds it.
struct ElementBox {
    enum class State {
        kFound,     // there, with a box of some size
        kMissing,   // no element matches
        kEmpty,     // the first that matches has no size
        kInvalid,   // not a CSS selector
        kNoAnswer,  // the page did not tell
    };
    State state = State::kNoAnswer;
    // Its border box in CSS pixels from the document's top left.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// What the window uses of the embedded browser: its container (a control whose position, size
// and visibility the window sets), loading an address, the document's size and title, drawing,
// and two events. The WebKit layer implements it; tests of the window's rules use a fake.
//
// The container may be given any size, far larger than the window; the page then lays out at
// that size.
//
// What needs the engine's answer completes later: those calls are coroutines (Task) that the
// caller awaits; each ends within its own bound, and destroying the awaiting coroutine cancels
// it. The object must outlive every call of it under way.
class Browser : public Control {
public:
    // Starts loading an address; returns at once.
    virtual void Navigate(const std::string& address) = 0;

    // The document's scroll size at the view's current size, once the page has taken that
    // size: the larger of the body's and the root element's scrollWidth and scrollHeight, so
    // the body's margins are part of it. Where the document does not scroll but the page's
    // main content scrolls inside an element, the size DrawDocument draws: the document with
    // that element grown to its content. Throws AppError while no document with a body is
    // loaded.
    virtual Task<ScrollSize> BodyScrollSize() = 0;

    // The page title; empty when there is none.
    virtual std::string LocationName() = 0;

    // The address of the page shown (an error page shows the address that failed); empty
    // before any.
    virtual std::string LocationURL() = 0;

    // Draws the whole current view, at the container's current size, into the top-left corner
    // of `into` (of ScaleFactor() times that size), once the page has been laid out at that size.
    // `into` may be replaced by a surface of the drawing's size that views the engine's memory.
    virtual Task<DrawOutcome> DrawView(Surface& into) = 0;

    // Draws the whole document as laid out at the container's current size, beyond the visible
    // area, in one drawing, without enlarging the view: viewport units keep the view's height,
    // fixed elements appear once, where, as large and as layered as they are at the top of the
    // page and no further than the view shows them there, sticky elements stick where they do
    // there (the first screen is the view drawn at the page's top); content that scrolls inside
    // an element (see BodyScrollSize) is drawn whole, and the page is put back as it was
    // afterwards. The drawing, at ScaleFactor() device pixels per CSS pixel,
    // lands in the top-left corner of `into` (or replaces it, as for DrawView); where it is
    // smaller than `into`, the rest is filled with the page's background colour.
    virtual Task<DrawOutcome> DrawDocument(Surface& into) = 0;

    // Brings in content the page defers until it comes into view or is needed: lazy images and
    // frames, images that scripts load on scrolling (the page is taken through its whole height
    // once and back to its top) and web fonts. Completes as soon as all of it has arrived, and
    // after `limit` at the latest, whatever the page's scripts do, with what was still missing.
    virtual Task<MissingContent> LoadDeferredContent(std::chrono::milliseconds limit) = 0;

    // While held, navigations the page starts by itself (a script or a refresh changing the
    // address, frames loading elsewhere) are refused, so the page being drawn stays.
    virtual void HoldPageNavigations(bool hold) = 0;

    // Drops the locally cached copy of an address before it is loaded again.
    virtual Task<void> DropCachedCopy(const std::string& address) = 0;

    // Width in pixels of the vertical scroll bar the view draws at its right edge
    // (0 when scroll bars overlay the content).
    virtual Task<std::int32_t> VerticalScrollBarWidth() = 0;

    // Device pixels per CSS pixel in each direction (the window's scale factor): the engine's
    // drawings come at device pixels, every other size here is in CSS pixels.
    virtual std::int32_t ScaleFactor() = 0;

    // Bytes a pixel of a drawing takes in this process at its peak, with the surface it lands
    // in: 4 where the engine's drawing is used where it lies, 8 where it has to be copied.
    virtual std::uint64_t DrawingBytesPerPixel() = 0;

    // Names the element the next DrawDocument calls are of, on the page now loaded: the first
    // that `selector` matches. It is grown to its content where that scrolls inside it (as the
    // page's main scroller is; see BodyScrollSize, which from now on measures the document so
    // grown), and DrawnElementBox gives where it was drawn. Tells whether it is there now.
    virtual Task<ElementBox::State> SetDrawnElement(const std::string& selector) = 0;
    // Where the last DrawDocument drew that element; state kMissing when it was not there then.
    virtual ElementBox DrawnElementBox() = 0;
    // The browser's status text (the link under the pointer, load progress).
    sigc::signal<void(const std::string& text)> signal_status_text_change;
    // A document, the page or a frame inside it, has finished loading.
    sigc::signal<void()> signal_document_complete;
};

}  // namespace vistrel
