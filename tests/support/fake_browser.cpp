#include "support/fake_browser.h"

#include <cstring>

#include "base/app_error.h"
#include "base/surface.h"
#include "system/async_wait.h"

namespace vistrel::testing {

Task<void> FakeBrowser::Answering() {
    if (answer_after.count() > 0) co_await Delay(answer_after);
}

Task<ScrollSize> FakeBrowser::BodyScrollSize() {
    co_await Answering();
    if (!document) throw AppError(error_number::kNoDocument, "Object required: no document");
    if (layout) co_return layout(Width(), Height());
    co_return *document;
}

Task<MissingContent> FakeBrowser::LoadDeferredContent(std::chrono::milliseconds limit) {
    deferred_waits.push_back(limit);
    co_await Answering();
    if (document_after_deferred) document = document_after_deferred;
    co_return missing_after_deferred;
}

Task<void> FakeBrowser::DropCachedCopy(const std::string& address) {
    dropped_caches.push_back(address);
    co_await Answering();
}

Task<std::int32_t> FakeBrowser::VerticalScrollBarWidth() {
    co_await Answering();
    co_return scroll_bar_width;
}

Task<ElementBox::State> FakeBrowser::SetDrawnElement(const std::string& selector) {
    drawn_elements.push_back(selector);
    co_await Answering();
    co_return element_now;
}

std::uint32_t FakeBrowser::PatternAt(int x, int y) {
    // x wraps at 256: pixel (258, 3) gives 0xFF020003.
    return 0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) |
           static_cast<std::uint32_t>(y & 0xFFFF);
}

Task<DrawOutcome> FakeBrowser::Draw(Surface& into, bool whole_document) {
    drawings.push_back(
        Drawing{whole_document, Width(), Height(), Visible(), into.Width(), into.Height()});
    if (while_drawing) while_drawing();
    co_await Answering();
    if (!draw_outcome.Drawn()) co_return draw_outcome;
    DrawOutcome outcome;
    if (whole_document && drawn_as_it_stood) {
        into = Surface(drawn_as_it_stood->width, drawn_as_it_stood->height);
        outcome.growth_undone = true;
    }
    for (int y = 0; y < into.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(into.Row(y));
        for (int x = 0; x < into.Width(); ++x) row[x] = PatternAt(x, y);
    }
    co_return outcome;
}

}  // namespace vistrel::testing
