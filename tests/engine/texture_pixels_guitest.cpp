// The engine's real drawings taken over through both routes: viewed where they lie, and
// downloaded.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/surface.h"
#include "engine/texture_pixels.h"
#include "engine/webkit_browser.h"
#include "support/gui/browser_window.h"
#include "support/gui/gui_wait.h"
#include "support/task_runner.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using TexturePtr = std::unique_ptr<GdkTexture, decltype(&g_object_unref)>;

// Text, a gradient, half-transparent layers and a picture: bytes of every kind.
std::string VariedPage() {
    std::string body;
    // The hues run from 0 to 59 * 6 = 354, once round the colour circle. Sixty paragraphs are also
    // taller than the 700-pixel window, so the visible region and the full document give drawings
    // of different heights.
    for (int i = 0; i < 60; ++i) {
        body += "<p style=\"color:hsl(" + std::to_string(i * 6) + ",80%,40%)\">Line " +
                std::to_string(i) + " of text with <b>bold</b> words</p>";
    }
    // The square is positioned absolutely and covers 100 to 400 both ways whatever the text does,
    // so the pixel at (250, 250) is in its middle.
    return "<!DOCTYPE html><html><head><style>"
           "body{margin:0;background:linear-gradient(90deg,#fff,#38c 50%,#c83)}"
           "div{position:absolute;left:100px;top:100px;width:300px;height:300px;"
           "background:rgba(255,0,0,.5)}</style></head><body><div></div>" +
           body + "</body></html>";
}

// Turns the engine's asynchronous snapshot into a plain call by running the main loop until the
// callback has set `done`. The callback is a C function pointer and cannot capture, so the state
// travels through the user data. A failed snapshot gives a null pointer, which callers must check.
TexturePtr Snapshot(WebKitWebView* view, WebKitSnapshotRegion region) {
    struct State {
        bool done = false;
        GdkTexture* texture = nullptr;
    } state;
    webkit_web_view_get_snapshot(
        view, region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& s = *static_cast<State*>(data);
            s.texture =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            s.done = true;
        },
        &state);
    RunUntil([&] { return state.done; }, 60s);
    return TexturePtr(state.texture, &g_object_unref);
}

// Every pixel alike, row by row.
bool SamePixels(const Surface& a, const Surface& b) {
    // The sizes come first: the loop below reads b's rows by a's measures.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y) {
        // Compares only the bytes of the pixels. The strides may differ between a view and a
        // download, and padding at a row's end holds nothing that has to match.
        if (std::memcmp(a.Row(y), b.Row(y), a.Width() * Surface::kBytesPerPixel) != 0) return false;
    }
    return true;
}

TEST(TexturePixelsTest, TheEnginesDrawingsAreViewedWithTheDownloadsPixels) {
    PageFiles pages;
    const std::string path = pages.Write("varied.html", VariedPage());
    BrowserWindow window(900, 700);
    ASSERT_TRUE(window.Load(path));
    for (const auto region :
         {WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT}) {
        const TexturePtr texture = Snapshot(window.View(), region);
        ASSERT_NE(texture, nullptr);
        // Starts as the download, so a viewing route can be found here afterwards only if
        // TexturePixels has set it.
        TextureRoute route = TextureRoute::kDownload;
        const Surface viewed = TexturePixels(texture.get(), &route);
        EXPECT_EQ(route, ViewingRoute()) << region;
        // Taken from the same texture, not from a second snapshot, so a difference can come only
        // from the two routes.
        const Surface downloaded = DownloadTexturePixels(texture.get());
        EXPECT_TRUE(SamePixels(viewed, downloaded)) << region;
        // Not a blank drawing: the half-transparent red square over the gradient.
        EXPECT_EQ(ColourName(PixelAt(viewed, 250, 250)), ColourName(PixelAt(downloaded, 250, 250)));
        EXPECT_NE(ColourName(PixelAt(viewed, 250, 250)), "#ffffff");
    }
}

// DrawDocument hands the drawing over as it lies when the surface has the drawing's size.
TEST(TexturePixelsTest, DrawingTheDocumentViewsTheEnginesMemory) {
    PageFiles pages;
    const std::string path = pages.Write("varied.html", VariedPage());
    BrowserWindow window(900, 700);
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    // The size read is multiplied by the scale factor to get the drawing's pixels: at a factor of
    // 2, a width of 900 needs a surface 1800 wide.
    const ScrollSize size = RunTask(browser.BodyScrollSize());
    // The drawing's size, on a scaled desktop too.
    const int width = size.width * browser.ScaleFactor();
    const int height = size.height * browser.ScaleFactor();
    // Made with memory of its own, so IsView() below shows that DrawDocument has exchanged that
    // memory for the engine's.
    Surface into(width, height);
    ASSERT_TRUE(RunTask(browser.DrawDocument(into)).Drawn());
    EXPECT_EQ(browser.LastDrawStages().route, ViewingRoute());
    EXPECT_TRUE(into.IsView());
    EXPECT_EQ(into.Width(), width);
    EXPECT_EQ(into.Height(), height);
    // A second, independent snapshot of the unchanged page is the reference for what the surface
    // must hold.
    const TexturePtr texture = Snapshot(window.View(), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(SamePixels(into, DownloadTexturePixels(texture.get())));
}

}  // namespace
}  // namespace vistrel::testing
