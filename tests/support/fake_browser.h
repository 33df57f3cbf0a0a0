#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/task.h"
#include "browsing/browser.h"

namespace vistrel::testing {

// A browser without an engine: it reports the document size and title it is given, and draws a
// known pattern, so the window's rules can be checked without a display. Its engine steps
// complete at once, or after `answer_after` for tests in which the window answers meanwhile
// (they dispatch the main loop).
class FakeBrowser : public Browser {
public:
    // What a drawing saw of the view.
    struct Drawing {
        bool whole_document;
        float view_width, view_height;
        bool view_visible;
        int surface_width, surface_height;
    };

    void Navigate(const std::string& address) override {
        navigations.push_back(address);
        if (refuse_navigation) throw AppError(440, "the engine refused " + address);
    }
    Task<ScrollSize> BodyScrollSize() override;
    std::string LocationName() override { return title; }
    std::string LocationURL() override { return location_url; }
    Task<DrawOutcome> DrawView(Surface& into) override { return Draw(into, false); }
    Task<DrawOutcome> DrawDocument(Surface& into) override { return Draw(into, true); }
    Task<MissingContent> LoadDeferredContent(std::chrono::milliseconds limit) override;
    Task<void> DropCachedCopy(const std::string& address) override;
    void HoldPageNavigations(bool hold) override { holds.push_back(hold); }
    Task<std::int32_t> VerticalScrollBarWidth() override;
    std::int32_t ScaleFactor() override { return scale_factor; }
    std::uint64_t DrawingBytesPerPixel() override { return bytes_per_pixel; }
    Task<ElementBox::State> SetDrawnElement(const std::string& selector) override;
    ElementBox DrawnElementBox() override { return element_drawn; }

    // The document's body size; none while no document is loaded.
    std::optional<ScrollSize> document;
    // When set, gives the body size for the view's current width and height instead.
    std::function<ScrollSize(float width, float height)> layout;
    // Applied to `document` when the deferred content has been loaded.
    std::optional<ScrollSize> document_after_deferred;
    // What the wait for deferred content leaves missing.
    MissingContent missing_after_deferred;
    std::string title;
    std::string location_url;
    // What a drawing gives back; drawn unless a test says otherwise.
    DrawOutcome draw_outcome;
    // When set, a drawing of the whole document is of this size in device pixels, the page
    // having undone its growth (DrawOutcome::growth_undone).
    std::optional<ScrollSize> drawn_as_it_stood;
    std::int32_t scroll_bar_width = 0;
    std::int32_t scale_factor = 1;
    std::uint64_t bytes_per_pixel = 4;
    bool refuse_navigation = false;
    // What SetDrawnElement tells, and where the drawing has the element.
    ElementBox::State element_now = ElementBox::State::kFound;
    ElementBox element_drawn;
    std::vector<std::string> drawn_elements;

    std::vector<std::string> navigations;
    std::vector<std::string> dropped_caches;
    std::vector<bool> holds;
    std::vector<Drawing> drawings;
    std::vector<std::chrono::milliseconds> deferred_waits;
    // Called in the middle of a drawing, to act as the user would while the engine works.
    std::function<void()> while_drawing;
    // How long each engine step takes; 0: it completes at once, inside the call.
    std::chrono::milliseconds answer_after{0};

    // The pattern a drawing leaves: pixel (x, y) is 0xFF000000 | (x & 0xFF) << 16 | (y & 0xFFFF).
    static std::uint32_t PatternAt(int x, int y);

private:
    // The engine's time for one step.
    Task<void> Answering();
    Task<DrawOutcome> Draw(Surface& into, bool whole_document);
};

}  // namespace vistrel::testing
