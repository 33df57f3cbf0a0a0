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
#include "platform/page_scripts.h"
#include "platform/texture_pixels.h"
#include "platform/webkit_browser.h"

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

// Puts back what the pinning script changed, at the end of a drawing, without waiting.
class WebKitBrowser::Unpin {
public:
    explicit Unpin(WebKitBrowser& browser) : browser_(browser), alive_(browser.alive_) {}
    ~Unpin() {
        if (!*alive_) return;
        StartScript(browser_.view_.get(), browser_.scripts_.unpin, kScriptWorld);
    }
    Unpin(const Unpin&) = delete;
    Unpin& operator=(const Unpin&) = delete;

private:
    WebKitBrowser& browser_;
    std::shared_ptr<bool> alive_;
};

DrawOutcome WebKitBrowser::PinAndMeasure(std::optional<Unpin>& unpin, std::uint32_t& background,
                                         int& document_height) {
    const std::shared_ptr<bool> alive = alive_;
    const ScriptAnswer answer = RunScript(scripts_.pin_and_measure, kScriptLimit);
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    // Runs after whatever comes next in the page, the drawing included.
    unpin.emplace(*this);
    int doc_width = 0, doc_height = 0, r = 255, g = 255, b = 255;
    ElementBox element;
    const int read = answer.ok && answer.value
                         ? std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d,%d,%lf,%lf,%lf,%lf]",
                                       &doc_width, &doc_height, &r, &g, &b, &element.x, &element.y,
                                       &element.width, &element.height)
                         : 0;
    if (read != 5 && read != 9) return DrawFailed(DrawFailure::kNoDocument);
    if (drawn_element_named_) {
        element.state = read != 9                                 ? ElementBox::State::kMissing
                        : element.width > 0 && element.height > 0 ? ElementBox::State::kFound
                                                                  : ElementBox::State::kEmpty;
        drawn_element_box_ = element;
    }
    const long scale = ScaleFactor();
    if (!EngineCanDraw(doc_width * scale, doc_height * scale)) {
        return DrawFailed(DrawFailure::kTooLarge);
    }
    background = 0xFF000000u | static_cast<std::uint32_t>(r & 0xFF) << 16 |
                 static_cast<std::uint32_t>(g & 0xFF) << 8 | static_cast<std::uint32_t>(b & 0xFF);
    document_height = doc_height;
    return {};
}

WebKitBrowser::Growth WebKitBrowser::ScrollerGrowth() {
    const ScriptAnswer answer = RunScript(scripts_.scroller_held, kScriptLimit);
    // A page that does not answer is drawn as it is.
    if (!answer.ok || !answer.value) return Growth::kNone;
    if (*answer.value == "held") return Growth::kHeld;
    return *answer.value == "lost" ? Growth::kLost : Growth::kNone;
}

DrawOutcome WebKitBrowser::PinAndDraw(std::optional<Unpin>& unpin, std::uint32_t& background,
                                      TexturePtr& texture, bool& undone) {
    const std::shared_ptr<bool> alive = alive_;
    const long scale = ScaleFactor();
    // A page may put its own styles back, or draw its elements anew (a framework re-rendering),
    // before, while or after the engine draws. Looked at before the drawing, to grow it again at
    // once, and after it, together with the drawing's height: the engine may measure the
    // document before a change and paint it after.
    constexpr int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Puts back the previous attempt's changes before anything is measured anew.
        unpin.reset();
        auto start = Clock::now();
        int document_height = 0;
        DrawOutcome pinned = PinAndMeasure(unpin, background, document_height);
        if (!pinned.Drawn()) return pinned;
        const Growth before = ScrollerGrowth();
        if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
        stages_.page_script += Since(start);
        if (before == Growth::kLost) {
            g_debug("The page undid its grown scroller before the drawing.");
            continue;
        }

        start = Clock::now();
        DrawOutcome drawn = AskForDrawing(true, texture);
        if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
        stages_.snapshot += Since(start);
        if (!drawn.Drawn() || before == Growth::kNone) return drawn;
        const int drawn_height = gdk_texture_get_height(texture.get());
        const bool whole = drawn_height + scale >= document_height * scale;
        const Growth after = whole ? ScrollerGrowth() : Growth::kLost;
        if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
        if (after != Growth::kLost) return {};
        g_debug("The page undid its grown scroller about the drawing: %d of its %ld rows drawn.",
                drawn_height, document_height * scale);
        // Its memory goes before the next drawing's comes.
        texture.reset();
    }
    // Drawn as the page stands, with nothing of ours in it; it is as tall as the view.
    undone = true;
    RunScript(scripts_.unpin, kScriptLimit);
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    unpin.reset();
    const auto start = Clock::now();
    DrawOutcome drawn = AskForDrawing(true, texture);
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    stages_.snapshot += Since(start);
    return drawn;
}

DrawOutcome WebKitBrowser::AskForDrawing(bool whole_document, TexturePtr& texture) {
    const unsigned deaths = process_deaths_;
    using PendingTexture = PendingAnswer<EngineDrawing>;
    auto pending = std::make_shared<PendingTexture>(&FinishSnapshot);
    webkit_web_view_get_snapshot(
        view_.get(),
        whole_document ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, pending->cancellable.get(), &PendingTexture::Ready,
        PendingTexture::Share(pending));
    // Once this object is gone, only the locals are touched.
    const std::shared_ptr<bool> alive = alive_;
    const bool answered = Await(pending, kSnapshotLimit);
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    texture = std::move(pending->result.texture);
    if (!answered) {
        return DrawFailed(DrawFailure::kEngineFailed,
                          process_deaths_ != deaths
                              ? "The web process ended."
                              : "No drawing came within " +
                                    std::to_string(kSnapshotLimit.count() / 1000) + " s.");
    }
    if (!texture) return DrawFailed(DrawFailure::kEngineFailed, pending->result.error);
    return {};
}

ScrollSize WebKitBrowser::DocumentSizeAtWidth(int width) {
    SetWidth(static_cast<float>(width));
    int content_width = 0;
    int content_height = 0;
    if (!WaitForLayout(width, static_cast<int>(std::lround(Height())), kLayoutLimit, content_width,
                       content_height)) {
        throw AppError(error_number::kOperationFailed,
                       DrawFailed(DrawFailure::kLayoutTimeout).description);
    }
    return BodyScrollSize();
}

DrawOutcome WebKitBrowser::Draw(Surface& into, bool whole_document) {
    if (drawing_) return DrawFailed(DrawFailure::kBusy);
    const long width = std::lround(Width());
    const long height = std::lround(Height());
    if (width < 1 || height < 1) return DrawFailed(DrawFailure::kEmptyView);
    // The engine draws device pixels.
    const long scale = ScaleFactor();
    if (!EngineCanDraw(width * scale, height * scale)) return DrawFailed(DrawFailure::kTooLarge);
    if (!HasDocument()) return DrawFailed(DrawFailure::kNoDocument);

    const std::shared_ptr<bool> alive = alive_;
    if (auto refusal = PageCannotAnswer()) {
        return *alive ? std::move(*refusal) : DrawFailed(DrawFailure::kEngineFailed);
    }
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    const BusyScope busy(*this, drawing_);
    const unsigned deaths = process_deaths_;
    stages_ = DrawStages{};

    auto start = Clock::now();
    int content_width = 0, content_height = 0;
    if (!WaitForLayout(static_cast<int>(width), static_cast<int>(height), kLayoutLimit,
                       content_width, content_height)) {
        if (!*alive || process_deaths_ != deaths) return DrawFailed(DrawFailure::kEngineFailed);
        if (auto state = PageState()) return *state;
        return DrawFailed(DrawFailure::kLayoutTimeout);
    }
    stages_.layout_wait = Since(start);

    // What fills the surface beyond the drawing: the scroll bars' place in a drawing of the
    // view, the page's background beyond one of the document.
    std::uint32_t background = kScrollBarTrack;
    std::optional<Unpin> unpin;
    TexturePtr texture;
    bool undone = false;
    if (whole_document) {
        DrawOutcome drawn = PinAndDraw(unpin, background, texture, undone);
        if (!drawn.Drawn()) return drawn;
    } else {
        start = Clock::now();
        DrawOutcome drawn = AskForDrawing(false, texture);
        if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
        stages_.snapshot = Since(start);
        if (!drawn.Drawn()) return drawn;
    }

    const int texture_width = gdk_texture_get_width(texture.get());
    const int texture_height = gdk_texture_get_height(texture.get());
    stages_.drawn_width = texture_width;
    stages_.drawn_height = texture_height;
    // The view's drawing leaves classic scroll bars out.
    const bool whole_view = texture_width == width * scale && texture_height == height * scale;
    const bool content_only =
        texture_width == content_width * scale && texture_height == content_height * scale;
    if (!whole_document && !whole_view && !content_only) return DrawFailed(DrawFailure::kWrongSize);

    start = Clock::now();
    DrawOutcome taken = TakeOver(std::move(texture), into, undone, stages_.copied, stages_.route);
    if (!taken.Drawn()) return taken;
    stages_.download = Since(start);
    FillBeyond(into, texture_width, texture_height, background);
    DrawOutcome drawn;
    drawn.growth_undone = undone;
    return drawn;
}

DrawOutcome WebKitBrowser::DrawView(Surface& into) { return Draw(into, false); }

DrawOutcome WebKitBrowser::DrawDocument(Surface& into) { return Draw(into, true); }

}  // namespace vistrel
