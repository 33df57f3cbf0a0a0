// Drawing the view and the whole document with the real engine.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/surface.h"
#include "engine/webkit_browser.h"
#include "support/gui/browser_window.h"
#include "support/gui/gui_wait.h"
#include "support/gui/overlay_scrolling.h"
#include "support/gui/test_pages.h"
#include "support/http_server.h"
#include "support/task_runner.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The view made far taller than the window, drawn at that size, hidden as a capture hides it
// or visible; each case's markers are where the page has them.
TEST(WebKitBrowserTest, DrawsTheViewAtTheSizeItWasGiven) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));

    // A row of the drawing and the colour expected in it; y counts from the top of the view.
    struct Marker {
        int y;
        std::uint32_t colour;
    };
    struct Case {
        int width, height;
        bool hidden;
        std::vector<Marker> markers;
    };
    // One browser and one loaded page serve all the cases in turn, so the last one also checks
    // that the view shrinks from 40000 rows back to 3000. The lowest markers in the first two
    // cases, 2999 and 39999, sit in the last row, which a drawing cut short would miss.
    const std::vector<Case> cases = {
        {1200, 3000, false, {{10, kRed}, {2600, kWhite}, {2799, kGreen}, {2999, kWhite}}},
        {1200,
         40000,
         true,
         {{10, kRed}, {2799, kGreen}, {20100, kBlue}, {39700, kWhite}, {39999, kYellow}}},
        {1200, 3000, true, {{10, kRed}, {2799, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        browser.SetWidth(static_cast<float>(c.width));
        browser.SetHeight(static_cast<float>(c.height));
        browser.SetVisible(!c.hidden);
        Surface into(c.width, c.height);
        // A colour no marker expects: a pixel the drawing never wrote keeps 123456 and fails its
        // comparison instead of passing by chance.
        into.Fill(0xFF123456);
        ASSERT_TRUE(RunTask(browser.DrawView(into)).Drawn());
        for (const Marker& m : c.markers) {
            // Columns 0, 600 and 1199 for a width of 1200. Both edges are read, so a drawing laid
            // out narrower than the surface fails too.
            for (const int x : {0, c.width / 2, c.width - 1}) {
                EXPECT_EQ(ColourName(PixelAt(into, x, m.y)), ColourName(m.colour))
                    << "at " << x << ", " << m.y;
            }
        }
        // The window kept its size.
        EXPECT_EQ(window.Window().get_width(), 800);
        EXPECT_EQ(window.Window().get_height(), 600);
    }
    browser.SetVisible(true);
}

TEST(WebKitBrowserTest, ACustomSizeReLaysOutAResponsivePage) {
    PageFiles pages;
    // Red unless the viewport is at least 1000 wide and 700 high, so blue proves that both
    // dimensions reached the layout. The box is 100vh tall and makes the document's height follow
    // the view's.
    const std::string path = pages.Write(
        "responsive.html",
        Page("Responsive",
             "<style>html,body{margin:0;background:#ff0000}"
             "@media (min-width: 1000px) and (min-height: 700px){html,body{background:#0000ff}}"
             "#box{width:100%;height:100vh}</style>",
             "<div id=\"box\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));

    // No size has been set yet, so this is the view as the window lays it out: 800 is below the
    // 1000 the media query needs, and the page stays red.
    Surface small(800, 600);
    ASSERT_TRUE(RunTask(browser.DrawView(small)).Drawn());
    EXPECT_EQ(ColourName(PixelAt(small, 400, 300)), ColourName(kRed));

    browser.SetWidth(1024);
    browser.SetHeight(768);
    Surface custom(1024, 768);
    ASSERT_TRUE(RunTask(browser.DrawView(custom)).Drawn());
    EXPECT_EQ(ColourName(PixelAt(custom, 1000, 700)), ColourName(kBlue));
    EXPECT_EQ(ColourName(PixelAt(custom, 10, 10)), ColourName(kBlue));
    // With no margins and a box of 100vh, the content is exactly as large as the view. A layout
    // still at 600 rows, merely drawn larger, would show up here.
    const ScrollSize size = RunTask(browser.BodyScrollSize());
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
}

TEST(WebKitBrowserTest, RefusesDrawingsOfTwoGibibytesBeforeAskingTheEngine) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    // 1200 x 460,000 x 4 bytes is 2,208,000,000, above the 2,147,483,648 of 2 GiB.
    const std::string huge = pages.Write(
        "huge.html", Page("Huge", "<style>body{margin:0}</style>",
                          "<div style=\"width:1200px;height:460000px;background:#0f0\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    int deaths = 0;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. The counter's address travels as the signal's user data.
    g_signal_connect(
        window.View(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, int, gpointer count) { ++*static_cast<int*>(count); }),
        &deaths);
    ASSERT_TRUE(window.Load(path));
    // The refusals have to come from the size of the view or the document, so one pixel is enough
    // and the test never allocates gigabytes itself.
    Surface tiny(1, 1);

    // 1200 x 447,393 x 4 bytes is just over 2 GiB.
    browser.SetWidth(1200);
    // The smallest height over the limit at this width: 447,393 rows take 2,147,486,400 bytes,
    // 2,752 too many, while 447,392 rows would still fit.
    browser.SetHeight(447393);
    auto start = Clock::now();
    EXPECT_EQ(RunTask(browser.DrawView(tiny)).failure, DrawFailure::kTooLarge);
    EXPECT_LT(Elapsed(start), 500);

    // A document that large drawn beyond a small view.
    browser.SetWidth(800);
    browser.SetHeight(600);
    // Loaded only once the view is back at 800 x 600, so that the document alone is too large in
    // the next drawing.
    ASSERT_TRUE(window.Load(huge));
    start = Clock::now();
    EXPECT_EQ(RunTask(browser.DrawDocument(tiny)).failure, DrawFailure::kTooLarge);
    EXPECT_LT(Elapsed(start), 2000);

    // The termination signal is delivered by the main loop, so a late death needs this time to be
    // counted before the check.
    RunFor(300ms);
    EXPECT_EQ(deaths, 0);
    Surface view(800, 600);
    EXPECT_TRUE(RunTask(browser.DrawView(view)).Drawn());
    EXPECT_EQ(ColourName(PixelAt(view, 10, 10)), ColourName(kGreen));
}

TEST(WebKitBrowserTest, DrawsTheWholeDocumentAtTheViewsLayoutSize) {
    // Fixed, but inside a positioned element, which would become its container if it were
    // simply made absolute.
    const std::string kBadgeStyle =
        "position:fixed;top:100px;left:700px;width:50px;height:50px;background:#00ffff";
    PageFiles pages;
    // In an 800 x 600 view the hero takes rows 0 to 599, the article 600 to 5599 and the last
    // paragraph 5600 to 5799. The banner covers rows 550 to 599, the badge rows 100 to 149 of
    // columns 700 to 749.
    const std::string path = pages.Write(
        "hero.html",
        Page("Hero",
             "<style>html,body{margin:0;background:#fff}"
             "#hero{height:100vh;background:#ff0000}"
             "article{position:relative;height:5000px;background:#00ff00}"
             "#last{height:200px;background:#0000ff}"
             "#banner{position:fixed;left:0;right:0;bottom:0;height:50px;background:#ff00ff}"
             "</style>",
             "<div id=\"hero\"></div><article><div id=\"badge\" style=\"" + kBadgeStyle +
                 "\"></div></article><p id=\"last\" style=\"margin:0\"></p>"
                 "<div id=\"banner\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    const ScrollSize size = RunTask(browser.BodyScrollSize());
    // The hero's 600 comes from 100vh. Were the view itself stretched to draw the document, the
    // hero would grow with it and push everything below out of place.
    ASSERT_EQ(size.height, 600 + 5000 + 200);
    browser.SetVisible(false);

    Surface into(size.width, size.height);
    into.Fill(0xFF123456);
    ASSERT_TRUE(RunTask(browser.DrawDocument(into)).Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 400, 10)), ColourName(kRed));
    // The last row above the banner, which starts at 600 - 50 = 550.
    EXPECT_EQ(ColourName(PixelAt(into, 400, 549)), ColourName(kRed));
    // The fixed banner once, at the bottom of the first screen.
    EXPECT_EQ(ColourName(PixelAt(into, 400, 575)), ColourName(kMagenta));
    EXPECT_EQ(ColourName(PixelAt(into, 725, 125)), ColourName(kCyan));
    // Where the badge would land if it were placed against the article: 600 + 100 puts it in rows
    // 700 to 749. Green shows that it stayed on the first screen.
    EXPECT_EQ(ColourName(PixelAt(into, 725, 725)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 600)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 5599)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 5700)), ColourName(kBlue));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 5799)), ColourName(kBlue));
    // The view itself kept its size, and the banner is fixed again.
    EXPECT_EQ(RunTask(browser.BodyScrollSize()).height, 5800);
    EXPECT_EQ(window.Evaluate("String(innerHeight)"), "600");
    // The page's script can name an element by its id, since browsers expose ids as properties of
    // the window.
    EXPECT_EQ(window.Evaluate("getComputedStyle(banner).position"), "fixed");
    // A missing attribute reads as null, which String() turns into this text. An empty style
    // attribute left behind by the drawing would give an empty string and fail.
    EXPECT_EQ(window.Evaluate("String(banner.getAttribute('style'))"), "null");
    EXPECT_EQ(window.Evaluate("badge.getAttribute('style')"), kBadgeStyle);
}

// Where the drawing is smaller than the surface, the page's background fills the rest: the
// colour the engine itself draws beside the content.
TEST(WebKitBrowserTest, FillsBeyondTheDocumentWithThePagesBackground) {
    struct Case {
        const char* style;
        std::uint32_t fill;
    };
    // A background on html fills the canvas; without one the body's is used, and with neither the
    // canvas is white. Translucent colours are blended over white: half of blue leaves 255 x 0.5 =
    // 127.5 in red and green, hence 7F.
    const std::vector<Case> cases = {
        {"html{background:#00ffff}body{background:#ff0000}", kCyan},
        {"body{background:#ffff00}", kYellow},
        {"", kWhite},
        {"html{background:rgba(0,0,255,0.5)}", 0xFF7F7FFF},
        // Read as the rgba() the engine computes for it.
        {"body{background:hsl(120 100% 25% / 50%)}", 0xFF80BF80},
        // Colour spaces beyond sRGB, which only a canvas turns into bytes.
        {"body{background:lab(50% 40 59)}", 0xFFBF5702},
        {"body{background:color(display-p3 0 0.5 1)}", 0xFF0082FF},
    };
    // Allows each channel to differ by one, as 127.5 may be rounded to 7F or to 80.
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (const int shift : {0, 8, 16, 24}) {
            // The channels are made signed before subtracting; as unsigned values 0x7F - 0x80
            // would wrap around to a huge number.
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > 1) {
                return false;
            }
        }
        return true;
    };
    PageFiles pages;
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // The body is 500 wide and the black block 300, so column 700 shows bare canvas. The
        // case's rules come after the fixed ones and only add a background to them.
        const std::string path = pages.Write(
            "background.html",
            Page("Background",
                 std::string("<style>body{margin:0;width:500px}") + c.style + "</style>",
                 "<div style=\"width:300px;height:1000px;background:#000\"></div>"));
        ASSERT_TRUE(window.Load(path));
        // Larger than the page both ways: the layout is 800 wide and the block 1000 high, which
        // leaves columns from 800 and rows from 1000 to be filled.
        Surface into(1000, 1500);
        into.Fill(0xFF123456);
        ASSERT_TRUE(RunTask(browser.DrawDocument(into)).Drawn());
        EXPECT_EQ(ColourName(PixelAt(into, 10, 10)), "#000000");
        // The canvas beside the body, as the engine draws it.
        const std::uint32_t drawn = PixelAt(into, 700, 10);
        EXPECT_TRUE(near(drawn, c.fill)) << ColourName(drawn);
        // One point to the right of the layout, one below the block, and the far corner. They are
        // compared with the pixel the engine drew, not with the table, so a visible seam between
        // the two fails.
        for (const auto& [x, y] : {std::pair{950, 10}, std::pair{10, 1400}, std::pair{999, 1499}}) {
            EXPECT_TRUE(near(PixelAt(into, x, y), drawn))
                << ColourName(PixelAt(into, x, y)) << " at " << x << ", " << y;
        }
    }
}

// The parameter is true for overlay scroll bars and false for classic ones.
class ScrollBarTest : public ::testing::TestWithParam<bool> {};

// What the layer reports is what the view draws at its right edge.
TEST_P(ScrollBarTest, WidthIsWhatTheViewDrawsAtItsRightEdge) {
    const bool overlay = GetParam();
    // Declared before the window, so it is in place when the view is created and outlives it.
    const OverlayScrolling scrolling(overlay);
    PageFiles pages;
    const std::string path = pages.Write(
        "tall.html", Page("Tall", "<style>html{background:#ff0000}body{margin:0}</style>",
                          "<div style=\"height:3000px\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    const int width = RunTask(browser.VerticalScrollBarWidth());
    Surface into(800, 600);
    ASSERT_TRUE(RunTask(browser.DrawView(into)).Drawn());
    if (overlay) {
        EXPECT_EQ(width, 0);
        EXPECT_EQ(ColourName(PixelAt(into, 799, 300)), ColourName(kRed));
    } else {
        // The engine leaves classic scroll bars out of its drawing; their columns hold a plain
        // track, which a capture that cuts `width` columns leaves out exactly.
        ASSERT_GT(width, 0);
        EXPECT_LT(width, 40);
        // Both sides of the boundary are read, so a width wrong by one column fails: with a width
        // of 15, column 784 must still be page and 785 already track.
        EXPECT_EQ(ColourName(PixelAt(into, 800 - width - 1, 300)), ColourName(kRed));
        for (const int x : {800 - width, 799}) {
            EXPECT_EQ(ColourName(PixelAt(into, x, 300)), "#fcfcfc") << "at " << x;
        }
    }
}

// Bool() runs the test with false and true; the lambda gives each run a readable suffix in place
// of an index.
INSTANTIATE_TEST_SUITE_P(OverlayOrNot, ScrollBarTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Overlay" : "Classic";
                         });

}  // namespace
}  // namespace vistrel::testing
