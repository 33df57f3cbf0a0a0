// Drawing the view or the whole document into a surface.
#include <gdk/gdk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "base/app_error.h"
#include "base/picture_limits.h"
#include "base/surface.h"
#include "engine/page_scripts.h"
#include "engine/texture_pixels.h"
#include "engine/webkit_browser.h"

namespace vistrel {

namespace {

using Clock = MainLoopClock;
using std::chrono::milliseconds;

constexpr milliseconds kLayoutLimit{5000};
// The largest drawing the engine manages (1200 x 440,000) took about 5 s.
constexpr milliseconds kSnapshotLimit{60000};

// What stands for a classic scroll bar: the engine leaves it out of its drawings. The colour
// is that of the track the engine draws on screen.
constexpr std::uint32_t kScrollBarTrack = 0xFFFCFCFC;

using TexturePtr = GObjectPtr<GdkTexture>;

// The engine's drawing, or its words for why there is none.
struct EngineDrawing {
    TexturePtr texture;
    std::string error;
};

EngineDrawing FinishSnapshot(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    GdkTexture* texture =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const GErrorPtr error_owner(error);
    return EngineDrawing{TexturePtr(texture), error != nullptr ? error->message : ""};
}

// Fills the parts of `into` that a drawing of `width` x `height` at its top-left left over.
void FillBeyond(Surface& into, int width, int height, std::uint32_t argb) {
    const int rows = std::min(height, into.Height());
    if (width < into.Width()) {
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(into.Row(y));
            std::fill(row + std::max(width, 0), row + into.Width(), argb);
        }
    }
    for (int y = std::max(rows, 0); y < into.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(into.Row(y));
        std::fill(row, row + into.Width(), argb);
    }
}

// Puts the engine's drawing into `into` and lets it go. A drawing of the surface's size becomes
// the surface, used where it lies (the surface given, never touched, holds no memory yet).
// With `fit`, a smaller drawing becomes the surface too, at its own size.
DrawOutcome TakeOver(TexturePtr texture, Surface& into, bool fit, bool& copied,
                     TextureRoute& route) {
    const int width = gdk_texture_get_width(texture.get());
    const int height = gdk_texture_get_height(texture.get());
    try {
        if ((width == into.Width() && height == into.Height()) ||
            (fit && width <= into.Width() && height <= into.Height())) {
            // The usual case, a surface of the size BodyScrollSize gave.
            into = TexturePixels(texture.get(), &route);
        } else if (width <= into.Width() && height <= into.Height()) {
            route = TextureRoute::kDownload;
            gdk_texture_download(texture.get(), into.Data(), into.Stride());
        } else {
            // Larger than the surface: keep what fits.
            copied = true;
            const Surface whole = TexturePixels(texture.get(), &route);
            texture.reset();
            into.CopyFrom(whole, width, height);
        }
    } catch (const AppError& error) {
        return DrawFailed(DrawFailure::kOutOfMemory, error.Description());
    }
    return {};
}

std::chrono::microseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

}  // namespace

// Puts back what the pinning script changed, at the end of a drawing (cancelled or not),
// without waiting.
class WebKitBrowser::Unpin {
public:
    explicit Unpin(WebKitBrowser& browser) : browser_(browser) {}
    ~Unpin() { StartScript(browser_.view_.get(), browser_.scripts_.unpin, kScriptWorld); }
    Unpin(const Unpin&) = delete;
    Unpin& operator=(const Unpin&) = delete;

private:
    WebKitBrowser& browser_;
};

struct WebKitBrowser::DocumentDrawing {
    std::optional<Unpin> unpin;
    std::uint32_t background = 0;
    TexturePtr texture;
    bool undone = false;
};

Task<DrawOutcome> WebKitBrowser::PinAndMeasure(DocumentDrawing& drawing, int& document_height) {
    const ScriptAnswer answer = co_await RunScript(scripts_.pin_and_measure, kScriptLimit);
    // Runs after whatever comes next in the page, the drawing included.
    drawing.unpin.emplace(*this);
    int doc_width = 0, doc_height = 0, r = 255, g = 255, b = 255;
    ElementBox element;
    const int read = answer.ok && answer.value
                         ? std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d,%d,%lf,%lf,%lf,%lf]",
                                       &doc_width, &doc_height, &r, &g, &b, &element.x, &element.y,
                                       &element.width, &element.height)
                         : 0;
    if (read != 5 && read != 9) co_return DrawFailed(DrawFailure::kNoDocument);
    if (drawn_element_named_) {
        element.state = read != 9                                 ? ElementBox::State::kMissing
                        : element.width > 0 && element.height > 0 ? ElementBox::State::kFound
                                                                  : ElementBox::State::kEmpty;
        drawn_element_box_ = element;
    }
    const long scale = ScaleFactor();
    if (!EngineCanDraw(doc_width * scale, doc_height * scale)) {
        co_return DrawFailed(DrawFailure::kTooLarge);
    }
    drawing.background = 0xFF000000u | static_cast<std::uint32_t>(r & 0xFF) << 16 |
                         static_cast<std::uint32_t>(g & 0xFF) << 8 |
                         static_cast<std::uint32_t>(b & 0xFF);
    document_height = doc_height;
    co_return DrawOutcome{};
}

Task<WebKitBrowser::Growth> WebKitBrowser::ScrollerGrowth() {
    const ScriptAnswer answer = co_await RunScript(scripts_.scroller_held, kScriptLimit);
    // A page that does not answer is drawn as it is.
    if (!answer.ok || !answer.value) co_return Growth::kNone;
    if (*answer.value == "held") co_return Growth::kHeld;
    co_return *answer.value == "lost" ? Growth::kLost : Growth::kNone;
}

Task<DrawOutcome> WebKitBrowser::PinAndDraw(DocumentDrawing& drawing) {
    DrawStages& stages = operations_.Stages();
    const long scale = ScaleFactor();
    // A page may put its own styles back, or draw its elements anew (a framework re-rendering),
    // before, while or after the engine draws. Looked at before the drawing, to grow it again at
    // once, and after it, together with the drawing's height: the engine may measure the
    // document before a change and paint it after.
    constexpr int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Puts back the previous attempt's changes before anything is measured anew.
        drawing.unpin.reset();
        auto start = Clock::now();
        int document_height = 0;
        DrawOutcome pinned = co_await PinAndMeasure(drawing, document_height);
        if (!pinned.Drawn()) co_return pinned;
        const Growth before = co_await ScrollerGrowth();
        stages.page_script += Since(start);
        if (before == Growth::kLost) {
            g_debug("The page undid its grown scroller before the drawing.");
            continue;
        }

        start = Clock::now();
        DrawOutcome drawn = co_await AskForDrawing(true, drawing.texture);
        stages.snapshot += Since(start);
        if (!drawn.Drawn() || before == Growth::kNone) co_return drawn;
        const int drawn_height = gdk_texture_get_height(drawing.texture.get());
        const bool whole = drawn_height + scale >= document_height * scale;
        Growth after = Growth::kLost;
        if (whole) after = co_await ScrollerGrowth();
        if (after != Growth::kLost) co_return DrawOutcome{};
        g_debug("The page undid its grown scroller about the drawing: %d of its %ld rows drawn.",
                drawn_height, document_height * scale);
        // Its memory goes before the next drawing's comes.
        drawing.texture.reset();
    }
    // Drawn as the page stands, with nothing of ours in it; it is as tall as the view.
    drawing.undone = true;
    co_await RunScript(scripts_.unpin, kScriptLimit);
    drawing.unpin.reset();
    const auto start = Clock::now();
    DrawOutcome drawn = co_await AskForDrawing(true, drawing.texture);
    stages.snapshot += Since(start);
    co_return drawn;
}

Task<DrawOutcome> WebKitBrowser::AskForDrawing(bool whole_document, TexturePtr& texture) {
    const auto restarted = Restarted();
    std::optional<EngineDrawing> drawing = co_await EngineAnswer<EngineDrawing>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_get_snapshot(view_.get(),
                                         whole_document ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT
                                                        : WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                         WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable, ready, data);
        },
        &FinishSnapshot, kSnapshotLimit, &changed_, restarted);
    if (!drawing) {
        co_return DrawFailed(DrawFailure::kEngineFailed,
                             restarted()
                                 ? "The web process ended."
                                 : "No drawing came within " +
                                       std::to_string(kSnapshotLimit.count() / 1000) + " s.");
    }
    texture = std::move(drawing->texture);
    if (!texture) co_return DrawFailed(DrawFailure::kEngineFailed, drawing->error);
    co_return DrawOutcome{};
}

Task<ScrollSize> WebKitBrowser::DocumentSizeAtWidth(int width) {
    SetWidth(static_cast<float>(width));
    const auto content =
        co_await WaitForLayout(width, static_cast<int>(std::lround(Height())), kLayoutLimit);
    if (!content) {
        throw AppError(error_number::kOperationFailed,
                       DrawFailed(DrawFailure::kLayoutTimeout).description);
    }
    const ScrollSize size = co_await BodyScrollSize();
    co_return size;
}

Task<DrawOutcome> WebKitBrowser::Draw(Surface& into, bool whole_document) {
    if (operations_.Drawing()) co_return DrawFailed(DrawFailure::kBusy);
    const long width = std::lround(Width());
    const long height = std::lround(Height());
    if (width < 1 || height < 1) co_return DrawFailed(DrawFailure::kEmptyView);
    // The engine draws device pixels.
    const long scale = ScaleFactor();
    if (!EngineCanDraw(width * scale, height * scale)) {
        co_return DrawFailed(DrawFailure::kTooLarge);
    }
    if (!HasDocument()) co_return DrawFailed(DrawFailure::kNoDocument);

    auto refusal = co_await PageCannotAnswer();
    if (refusal) co_return std::move(*refusal);
    // Looked at again: a drawing may have begun while this one waited for the page.
    if (operations_.Drawing()) co_return DrawFailed(DrawFailure::kBusy);
    const auto busy = operations_.Begin(ViewOperations::Kind::kDrawing);
    const auto restarted = Restarted();
    DrawStages& stages = operations_.Stages();
    stages = DrawStages{};

    auto start = Clock::now();
    const auto content =
        co_await WaitForLayout(static_cast<int>(width), static_cast<int>(height), kLayoutLimit);
    if (!content) {
        if (restarted()) co_return DrawFailed(DrawFailure::kEngineFailed);
        if (auto state = PageState()) co_return *state;
        co_return DrawFailed(DrawFailure::kLayoutTimeout);
    }
    stages.layout_wait = Since(start);

    // What fills the surface beyond the drawing: the scroll bars' place in a drawing of the
    // view, the page's background beyond one of the document.
    DocumentDrawing drawing;
    drawing.background = kScrollBarTrack;
    if (whole_document) {
        DrawOutcome drawn = co_await PinAndDraw(drawing);
        if (!drawn.Drawn()) co_return drawn;
    } else {
        start = Clock::now();
        DrawOutcome drawn = co_await AskForDrawing(false, drawing.texture);
        stages.snapshot = Since(start);
        if (!drawn.Drawn()) co_return drawn;
    }
    TexturePtr& texture = drawing.texture;

    const int texture_width = gdk_texture_get_width(texture.get());
    const int texture_height = gdk_texture_get_height(texture.get());
    stages.drawn_width = texture_width;
    stages.drawn_height = texture_height;
    // The view's drawing leaves classic scroll bars out.
    const bool whole_view = texture_width == width * scale && texture_height == height * scale;
    const bool content_only =
        texture_width == content->width * scale && texture_height == content->height * scale;
    if (!whole_document && !whole_view && !content_only) {
        co_return DrawFailed(DrawFailure::kWrongSize);
    }

    start = Clock::now();
    DrawOutcome taken =
        TakeOver(std::move(texture), into, drawing.undone, stages.copied, stages.route);
    if (!taken.Drawn()) co_return taken;
    stages.download = Since(start);
    FillBeyond(into, texture_width, texture_height, drawing.background);
    DrawOutcome drawn;
    drawn.growth_undone = drawing.undone;
    co_return drawn;
}

Task<DrawOutcome> WebKitBrowser::DrawView(Surface& into) { return Draw(into, false); }

Task<DrawOutcome> WebKitBrowser::DrawDocument(Surface& into) { return Draw(into, true); }

}  // namespace vistrel
