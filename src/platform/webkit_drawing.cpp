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
DrawOutcome TakeOver(TexturePtr texture, Surface& into, bool& copied, TextureRoute& route) {
    const int width = gdk_texture_get_width(texture.get());
    const int height = gdk_texture_get_height(texture.get());
    try {
        if (width == into.Width() && height == into.Height()) {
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

DrawOutcome WebKitBrowser::PinAndMeasure(std::optional<Unpin>& unpin, std::uint32_t& background) {
    const std::shared_ptr<bool> alive = alive_;
    const ScriptAnswer answer = RunScript(scripts_.pin_and_measure, kScriptLimit);
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    // Runs after whatever comes next in the page, the drawing included.
    unpin.emplace(*this);
    int doc_width = 0, doc_height = 0, r = 255, g = 255, b = 255;
    if (!answer.ok || !answer.value ||
        std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d,%d]", &doc_width, &doc_height, &r, &g,
                    &b) != 5) {
        return DrawFailed(DrawFailure::kNoDocument);
    }
    const long scale = ScaleFactor();
    if (!EngineCanDraw(doc_width * scale, doc_height * scale)) {
        return DrawFailed(DrawFailure::kTooLarge);
    }
    background = 0xFF000000u | static_cast<std::uint32_t>(r & 0xFF) << 16 |
                 static_cast<std::uint32_t>(g & 0xFF) << 8 | static_cast<std::uint32_t>(b & 0xFF);
    return {};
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
    if (whole_document) {
        start = Clock::now();
        DrawOutcome pinned = PinAndMeasure(unpin, background);
        stages_.page_script = Since(start);
        if (!pinned.Drawn()) return pinned;
    }

    start = Clock::now();
    TexturePtr texture;
    DrawOutcome drawn = AskForDrawing(whole_document, texture);
    if (!*alive) return DrawFailed(DrawFailure::kEngineFailed);
    stages_.snapshot = Since(start);
    if (!drawn.Drawn()) return drawn;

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
    DrawOutcome taken = TakeOver(std::move(texture), into, stages_.copied, stages_.route);
    if (!taken.Drawn()) return taken;
    stages_.download = Since(start);
    FillBeyond(into, texture_width, texture_height, background);
    return {};
}

DrawOutcome WebKitBrowser::DrawView(Surface& into) { return Draw(into, false); }

DrawOutcome WebKitBrowser::DrawDocument(Surface& into) { return Draw(into, true); }

}  // namespace vistrel
