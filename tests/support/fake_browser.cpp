#include "support/fake_browser.h"

#include <cstring>

#include "base/app_error.h"
#include "base/surface.h"

namespace vistrel::testing {

Task<ScrollSize> FakeBrowser::BodyScrollSize() {
    if (!document) throw AppError(error_number::kNoDocument, "Object required: no document");
    if (layout) co_return layout(Width(), Height());
    co_return *document;
}

Task<MissingContent> FakeBrowser::LoadDeferredContent(std::chrono::milliseconds limit) {
    deferred_waits.push_back(limit);
    if (document_after_deferred) document = document_after_deferred;
    co_return missing_after_deferred;
}

std::uint32_t FakeBrowser::PatternAt(int x, int y) {
    return 0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) |
           static_cast<std::uint32_t>(y & 0xFFFF);
}

DrawOutcome FakeBrowser::Draw(Surface& into, bool whole_document) {
    drawings.push_back(
        Drawing{whole_document, Width(), Height(), Visible(), into.Width(), into.Height()});
    if (while_drawing) while_drawing();
    if (!draw_outcome.Drawn()) return draw_outcome;
    DrawOutcome outcome;
    if (whole_document && drawn_as_it_stood) {
        into = Surface(drawn_as_it_stood->width, drawn_as_it_stood->height);
        outcome.growth_undone = true;
    }
    for (int y = 0; y < into.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(into.Row(y));
        for (int x = 0; x < into.Width(); ++x) row[x] = PatternAt(x, y);
    }
    return outcome;
}

}  // namespace vistrel::testing
