// The browser layer over the real engine, on pages the tests write or serve from 127.0.0.1.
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
#include "platform/webkit_browser.h"
#include "support/browser_window.h"
#include "support/gui_wait.h"
#include "support/http_server.h"
#include "support/overlay_scrolling.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The colours are opaque and laid out as alpha, red, green, blue from the top byte down, so kRed
// matches #ff0000 in a page.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kMagenta = 0xFFFF00FF;
constexpr std::uint32_t kCyan = 0xFF00FFFF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Builds a page around the given pieces, which go in as they are, without escaping. The doctype
// keeps the engine in standards mode, on which the sizes read by the tests depend.
std::string Page(const std::string& title, const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
           head + "</head><body>" + body + "</body></html>";
}

// A square picture of one colour.
std::string SquareSvg(const std::string& colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
           "<rect width=\"200\" height=\"200\" fill=\"" +
           colour + "\"/></svg>";
}

// Blocks of marker colours at fixed places, whatever the view's size: 40,000 px tall.
std::string MarkerPage() {
    auto block = [](int top, const char* colour) {
        return "<div style=\"position:absolute;left:0;top:" + std::to_string(top) +
               "px;width:100%;height:200px;background:" + colour + "\"></div>";
    };
    // The blocks are positioned absolutely and add nothing to the flow, so the plain div gives the
    // page its height. Red covers rows 0 to 199, green 2700 to 2899, blue 20000 to 20199 and
    // yellow 39800 to 39999, the page's last row; everything between is white.
    return Page("Markers", "<style>html,body{margin:0;background:#fff}</style>",
                "<div style=\"height:40000px\"></div>" + block(0, "#ff0000") +
                    block(2700, "#00ff00") + block(20000, "#0000ff") + block(39800, "#ffff00"));
}

// The engine reports the title just after the load; waits a little for `expected`, and gives
// whatever title there is then.
std::string TitleOnceSettled(BrowserWindow& window, const std::string& expected) {
    // The result of the wait is left unchecked, because after a timeout the caller's comparison
    // shows the title that was there instead.
    RunUntil([&] { return window.Browser().LocationName() == expected; }, 3s);
    return window.Browser().LocationName();
}

// Whole milliseconds since `start`, rounded down, on a clock that does not jump when the system
// time is set.
int Elapsed(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The content is wider and taller than the 800 x 600 view, so the size must come from the
// document. Without a body margin it is exactly that of the div.
TEST(WebKitBrowserTest, ReadsScrollSizeAndTitleOfALocalPage) {
    PageFiles pages;
    const std::string path =
        pages.Write("sized.html", Page("Known size", "<style>body{margin:0}</style>",
                                       "<div style=\"width:1500px;height:2345px\"></div>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    const ScrollSize size = window.Browser().BodyScrollSize();
    EXPECT_EQ(size.width, 1500);
    EXPECT_EQ(size.height, 2345);
    EXPECT_EQ(TitleOnceSettled(window, "Known size"), "Known size");
}

// The body's default margins are part of the document, and of what DrawDocument draws: a surface
// of the size read is filled exactly by the drawing, straight from the engine, and the page's
// bottom-right corner is in it. A smaller surface gets the top-left part of the drawing.
TEST(WebKitBrowserTest, TheSizeReadIsTheSizeOfTheWholeDocumentAsDrawn) {
    PageFiles pages;
    const std::string path =
        pages.Write("margins.html", Page("Margins", "<style>html{background:#fff}</style>",
                                         "<div style=\"height:3000px;background:#00ff00\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    const ScrollSize size = browser.BodyScrollSize();
    ASSERT_EQ(size.width, 800);
    // The default body margin is 8 px on each side, so the 3000 px block makes a document 3016 px
    // tall.
    ASSERT_EQ(size.height, 8 + 3000 + 8);
    browser.SetVisible(false);

    struct Case {
        int width, height;
        bool copied;
    };
    // The engine draws 800 x 3016 in both cases. The first surface has that size and takes the
    // drawing directly; the second is smaller, so the drawing is made elsewhere and its top-left
    // part copied.
    const std::vector<Case> cases = {{size.width, size.height, false}, {700, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Surface into(c.width, c.height);
        // No page here uses this colour, so a pixel the drawing leaves out is noticed.
        into.Fill(0xFF123456);
        ASSERT_TRUE(browser.DrawDocument(into).Drawn());
        const WebKitBrowser::DrawStages& stages = browser.LastDrawStages();
        EXPECT_EQ(stages.drawn_width, size.width);
        EXPECT_EQ(stages.drawn_height, size.height);
        EXPECT_EQ(stages.copied, c.copied);
        EXPECT_EQ(ColourName(PixelAt(into, 3, 3)), ColourName(kWhite));
        EXPECT_EQ(ColourName(PixelAt(into, 8, 8)), ColourName(kGreen));
        if (c.copied) {
            EXPECT_EQ(ColourName(PixelAt(into, c.width - 1, c.height - 1)), ColourName(kGreen));
        } else {
            // The content's last pixel, then the margins beside and below it.
            EXPECT_EQ(ColourName(PixelAt(into, 791, 3007)), ColourName(kGreen));
            // The block covers columns 8 to 791 and rows 8 to 3007. These three points lie in the
            // right margin, in the bottom margin and on the last pixel of the document.
            EXPECT_EQ(ColourName(PixelAt(into, 795, 3007)), ColourName(kWhite));
            EXPECT_EQ(ColourName(PixelAt(into, 791, 3012)), ColourName(kWhite));
            EXPECT_EQ(ColourName(PixelAt(into, 799, 3015)), ColourName(kWhite));
        }
    }
}

// The size is read once the page has taken the view's new size, even at once after a resize.
TEST(WebKitBrowserTest, TheSizeReadRightAfterAResizeIsOfTheNewLayout) {
    PageFiles pages;
    // Twice as tall as it is wide, at any width.
    const std::string path = pages.Write(
        "responsive.html",
        Page("Responsive", "<style>html,body{margin:0}#box{width:100%;aspect-ratio:1/2}</style>",
             "<div id=\"box\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    ASSERT_EQ(browser.BodyScrollSize().height, 1600);
    for (const auto& [width, height] :
         {std::pair{1000, 700}, std::pair{640, 480}, std::pair{1200, 2000}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        browser.SetWidth(static_cast<float>(width));
        browser.SetHeight(static_cast<float>(height));
        // The test does not turn the main loop between the resize and this read, so the wait for
        // the new layout must happen inside the call. At 1000 px wide the height must be 2000; a
        // read of the old layout would give 1600.
        const ScrollSize size = browser.BodyScrollSize();
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, 2 * width);
    }
}

// Before the first load each call reports the lack of a document in its own way: the size read
// throws, the two drawings return a failure, the title is empty and the scroll bar width is 0.
TEST(WebKitBrowserTest, SizeReadFailsBeforeAnyDocument) {
    BrowserWindow window;
    try {
        window.Browser().BodyScrollSize();
        FAIL() << "read a size with no document loaded";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kNoDocument);
        EXPECT_NE(error.Description().find("no document"), std::string::npos)
            << error.Description();
    }
    EXPECT_EQ(window.Browser().LocationName(), "");
    Surface into(800, 600);
    EXPECT_EQ(window.Browser().DrawView(into).failure, DrawFailure::kNoDocument);
    EXPECT_EQ(window.Browser().DrawDocument(into).failure, DrawFailure::kNoDocument);
    EXPECT_EQ(window.Browser().VerticalScrollBarWidth(), 0);
}

// A loaded SVG picture is a document but has no body element. The size read must fail with the
// same error number as when nothing is loaded.
TEST(WebKitBrowserTest, SizeReadFailsOnADocumentWithoutBody) {
    PageFiles pages;
    const std::string path =
        pages.Write("picture.svg",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">"
                    "<title>No body</title><rect width=\"300\" height=\"200\"/></svg>");
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    try {
        window.Browser().BodyScrollSize();
        FAIL() << "read a body size of an SVG document";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kNoDocument);
    }
}

TEST(WebKitBrowserTest, NavigatesToWhatAUserTypes) {
    PageFiles pages;
    pages.Write("plain path.html", Page("From a plain path", "", "<p>file"));
    pages.Write("by uri.html", Page("From a file URI", "", "<p>uri"));
    HttpServer server;
    server.Serve("/served.html", Page("Served", "", "<p>served"));

    struct Case {
        std::string typed;
        std::string uri;
        std::string title;
    };
    // The path contains a space, so the engine must end up at the escaped file URI. The address
    // without a scheme gets http, and the blanks around the last one are dropped.
    const std::vector<Case> cases = {
        {pages.Path("plain path.html"), pages.Uri("plain path.html"), "From a plain path"},
        {pages.Uri("by uri.html"), pages.Uri("by uri.html"), "From a file URI"},
        {server.HostAndPort("/served.html"), server.Url("/served.html"), "Served"},
        {"  " + server.Url("/served.html") + " ", server.Url("/served.html"), "Served"},
    };
    BrowserWindow window;
    for (const Case& c : cases) {
        ASSERT_TRUE(window.Load(c.typed)) << c.typed;
        EXPECT_EQ(webkit_web_view_get_uri(window.View()), c.uri) << c.typed;
        EXPECT_EQ(TitleOnceSettled(window, c.title), c.title) << c.typed;
    }
}

TEST(WebKitBrowserTest, AFailedLoadShowsTheErrorPageAndCompletesOnce) {
    PageFiles pages;
    const std::string good = pages.Write("good.html", Page("Good", "", "<p>good"));
    std::string refused;
    {
        // The server exists only to provide an address on which nothing listens afterwards, so
        // that the connection is refused at once.
        HttpServer closed;  // its port is free again once it is gone
        refused = closed.Url("/missing.html");
    }
    BrowserWindow window;
    // A failed load still counts as completed, because the engine's error page is loaded in its
    // place. The half second that follows gives a second completion time to show up.
    ASSERT_TRUE(window.Load(refused));
    RunFor(500ms);
    EXPECT_EQ(window.Completions(), 1);
    ASSERT_FALSE(window.StatusTexts().empty());
    EXPECT_NE(window.StatusTexts().back().find("Could not connect"), std::string::npos)
        << window.StatusTexts().back();
    // The engine's error page is a document the layer can read and draw.
    EXPECT_NO_THROW(window.Browser().BodyScrollSize());
    Surface into(800, 600);
    EXPECT_TRUE(window.Browser().DrawView(into).Drawn());
    ASSERT_TRUE(window.Load(good));
    EXPECT_EQ(TitleOnceSettled(window, "Good"), "Good");
}

// Every document completes on its own: the top page and its two frames make three. The picture
// inside the right frame is no document and adds nothing.
TEST(WebKitBrowserTest, APageWithTwoFramesCompletesThreeTimes) {
    PageFiles pages;
    pages.Write("left.html", Page("Left", "", "<p>left"));
    pages.Write("right.html", Page("Right", "", "<p>right <img src=\"square.svg\">"));
    pages.Write("square.svg", SquareSvg("#00ff00"));
    const std::string framed =
        pages.Write("framed.html", Page("Framed", "",
                                        "<iframe src=\"left.html\"></iframe>"
                                        "<iframe src=\"right.html\"></iframe>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(framed));
    RunFor(1s);  // anything late would show now
    EXPECT_EQ(window.Completions(), 3);

    // And a page without frames: once.
    const int before = window.Completions();
    ASSERT_TRUE(window.Load(pages.Path("left.html")));
    RunFor(500ms);
    EXPECT_EQ(window.Completions() - before, 1);
}

// The view made far taller than the window, drawn at that size, hidden as a capture hides it
// or visible; each case's markers are where the page has them.
TEST(WebKitBrowserTest, DrawsTheViewAtTheSizeItWasGiven) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));

    struct Marker {
        int y;
        std::uint32_t colour;
    };
    struct Case {
        int width, height;
        bool hidden;
        std::vector<Marker> markers;
    };
    // The rows lie inside or between the marker bands: 2600 is white just above the green band,
    // 2799 is its middle, and 39999 is the page's last row. The last case goes back from 40,000 to
    // 3000 px while hidden, so a size kept from the case before would show.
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
        into.Fill(0xFF123456);
        ASSERT_TRUE(browser.DrawView(into).Drawn());
        for (const Marker& m : c.markers) {
            // The middle and both outermost columns are sampled, because a scroll bar or a drawing
            // of the wrong width would show at the edges first.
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

// The media query turns the page blue only from 1000 x 700 up. The 800 x 600 view is therefore
// red, and 1024 x 768 must be blue, which proves a new layout rather than a stretched picture. The
// box is one view tall, so the document takes exactly the new size.
TEST(WebKitBrowserTest, ACustomSizeReLaysOutAResponsivePage) {
    PageFiles pages;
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

    Surface small(800, 600);
    ASSERT_TRUE(browser.DrawView(small).Drawn());
    EXPECT_EQ(ColourName(PixelAt(small, 400, 300)), ColourName(kRed));

    browser.SetWidth(1024);
    browser.SetHeight(768);
    Surface custom(1024, 768);
    ASSERT_TRUE(browser.DrawView(custom).Drawn());
    EXPECT_EQ(ColourName(PixelAt(custom, 1000, 700)), ColourName(kBlue));
    EXPECT_EQ(ColourName(PixelAt(custom, 10, 10)), ColourName(kBlue));
    const ScrollSize size = browser.BodyScrollSize();
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
}

TEST(WebKitBrowserTest, RefusesDrawingsOfTwoGibibytesBeforeAskingTheEngine) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    const std::string huge = pages.Write(
        "huge.html", Page("Huge", "<style>body{margin:0}</style>",
                          "<div style=\"width:1200px;height:460000px;background:#0f0\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    int deaths = 0;
    // Counts how often the engine's web process ends. The plus sign turns the lambda into the
    // plain function pointer that the signal needs; the counter travels as its user data.
    g_signal_connect(
        window.View(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, int, gpointer count) { ++*static_cast<int*>(count); }),
        &deaths);
    ASSERT_TRUE(window.Load(path));
    // A surface of one pixel is enough, since the refusal must go by the size of the view or the
    // document, and the test need not set aside 2 GiB itself.
    Surface tiny(1, 1);

    // 1200 x 447,393 x 4 bytes is just over 2 GiB.
    browser.SetWidth(1200);
    browser.SetHeight(447393);
    auto start = Clock::now();
    EXPECT_EQ(browser.DrawView(tiny).failure, DrawFailure::kTooLarge);
    EXPECT_LT(Elapsed(start), 500);

    // A document that large drawn beyond a small view.
    browser.SetWidth(800);
    browser.SetHeight(600);
    ASSERT_TRUE(window.Load(huge));
    start = Clock::now();
    // The content is 1200 x 460,000 px, which makes 2,208,000,000 bytes at 4 per pixel. The view
    // is only 800 x 600, so this drawing must be refused by the document's size and not the
    // view's.
    EXPECT_EQ(browser.DrawDocument(tiny).failure, DrawFailure::kTooLarge);
    EXPECT_LT(Elapsed(start), 2000);

    // The end of a web process is reported through the main loop, so the loop has to turn before
    // the counter means anything.
    RunFor(300ms);
    EXPECT_EQ(deaths, 0);
    Surface view(800, 600);
    // The same huge document can still be drawn at the size of the view, which needs under 2 MB.
    EXPECT_TRUE(browser.DrawView(view).Drawn());
    EXPECT_EQ(ColourName(PixelAt(view, 10, 10)), ColourName(kGreen));
}

TEST(WebKitBrowserTest, SurvivesTheWebProcessDyingAndLoadsAgain) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    Surface into(800, 600);
    ASSERT_TRUE(browser.DrawView(into).Drawn());

    webkit_web_view_terminate_web_process(window.View());
    // The loop turns so that the end of the process is noticed. From then on both drawings and the
    // size read must fail instead of waiting for an answer that cannot come.
    RunFor(200ms);
    EXPECT_FALSE(browser.DrawView(into).Drawn());
    EXPECT_FALSE(browser.DrawDocument(into).Drawn());
    EXPECT_THROW(browser.BodyScrollSize(), AppError);

    ASSERT_TRUE(window.Load(path));
    // Wipes the red left by the first drawing, which would otherwise pass the colour check even if
    // nothing were drawn.
    into.Fill(0);
    EXPECT_TRUE(browser.DrawView(into).Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 10, 10)), ColourName(kRed));
    EXPECT_EQ(browser.BodyScrollSize().height, 40000);
}

// Handlers run during the engine's answers; a second drawing is refused and a navigation waits
// until the drawing is done, so the picture is of the page that was asked for.
TEST(WebKitBrowserTest, DrawingIsSafeAgainstHandlersThatRunDuringItsWait) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    const std::string other =
        pages.Write("other.html", Page("Other", "<style>html{background:#00ffff}</style>", ""));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    browser.SetWidth(1200);
    browser.SetHeight(3000);

    DrawOutcome inner;
    bool fired = false;
    int ticks = 0;
    // The timer can only fire if the browser turns the main loop while it waits for the engine. It
    // ticks every millisecond, but only the first tick interferes; returning true keeps it going.
    auto during = Glib::signal_timeout().connect(
        [&] {
            ++ticks;
            if (!fired) {
                fired = true;
                Surface second(1200, 3000);
                // This call comes from inside the outer drawing and must come back at once as
                // busy, without a wait of its own.
                inner = browser.DrawView(second);
                browser.Navigate(other);
            }
            return true;
        },
        1);
    Surface into(1200, 3000);
    const DrawOutcome result = browser.DrawView(into);
    // The handler refers to local variables, so it is cut off as soon as the outer drawing has
    // returned.
    during.disconnect();
    // Without a tick during the drawing, the checks below would prove nothing about handlers.
    ASSERT_TRUE(fired) << "no handler ran during the drawing";
    EXPECT_EQ(inner.failure, DrawFailure::kBusy);
    EXPECT_TRUE(result.Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 5, 10)), ColourName(kRed));
    EXPECT_EQ(ColourName(PixelAt(into, 5, 2799)), ColourName(kGreen));

    // The held navigation has started now.
    ASSERT_TRUE(RunUntil([&] { return browser.LocationName() == "Other"; }, 20s));
}

// A handler destroys the browser while one of its operations waits for the engine.
TEST(WebKitBrowserTest, AnOperationOutlivesItsBrowserSafely) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    struct Case {
        const char* name;
        std::function<void(WebKitBrowser&)> operation;
    };
    // Each operation has its own way to end when the browser is gone: the size read throws, the
    // drawings report failure, the width is 0, and the remaining two simply return.
    const std::vector<Case> cases = {
        {"BodyScrollSize", [](WebKitBrowser& b) { EXPECT_THROW(b.BodyScrollSize(), AppError); }},
        {"DrawView",
         [](WebKitBrowser& b) {
             Surface into(800, 600);
             EXPECT_FALSE(b.DrawView(into).Drawn());
         }},
        {"DrawDocument",
         [](WebKitBrowser& b) {
             Surface into(800, 600);
             EXPECT_FALSE(b.DrawDocument(into).Drawn());
         }},
        {"LoadDeferredContent",
         [](WebKitBrowser& b) { b.LoadDeferredContent(std::chrono::milliseconds(3000)); }},
        {"VerticalScrollBarWidth",
         [](WebKitBrowser& b) { EXPECT_EQ(b.VerticalScrollBarWidth(), 0); }},
        {"DropCachedCopy", [](WebKitBrowser& b) { b.DropCachedCopy("http://127.0.0.1:9/"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = std::make_unique<WebKitBrowser>();
        browser->Move(0, 0, 800, 600);
        int completions = 0;
        browser->signal_document_complete.connect([&] { ++completions; });
        browser->Navigate(path);
        ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 20s));
        const auto start = Clock::now();
        // Ahead of the engine's answer, which may be waiting already.
        Glib::signal_idle().connect_once([&] { browser.reset(); }, Glib::PRIORITY_HIGH);
        // The operation turns the main loop while it waits, and there the idle handler destroys
        // the browser under it. After its wait the operation must notice this and touch nothing of
        // the object.
        c.operation(*browser);
        // An empty pointer shows that the handler ran while the operation was still waiting.
        EXPECT_EQ(browser, nullptr);
        // The limit is well under the 3000 ms given to LoadDeferredContent, so that call must end
        // because the browser went and not because its time ran out.
        EXPECT_LT(Elapsed(start), 1000);
    }
}

TEST(WebKitBrowserTest, DrawsTheWholeDocumentAtTheViewsLayoutSize) {
    // Fixed, but inside a positioned element, which would become its container if it were
    // simply made absolute.
    const std::string kBadgeStyle =
        "position:fixed;top:100px;left:700px;width:50px;height:50px;background:#00ffff";
    PageFiles pages;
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
    const ScrollSize size = browser.BodyScrollSize();
    // The hero is as tall as the view, 600 px, and is followed by 5000 and 200 px. Had the view
    // been enlarged to the document's height for the drawing, the hero would have grown with it.
    ASSERT_EQ(size.height, 600 + 5000 + 200);
    browser.SetVisible(false);

    Surface into(size.width, size.height);
    into.Fill(0xFF123456);
    ASSERT_TRUE(browser.DrawDocument(into).Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 400, 10)), ColourName(kRed));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 549)), ColourName(kRed));
    // The fixed banner once, at the bottom of the first screen.
    EXPECT_EQ(ColourName(PixelAt(into, 400, 575)), ColourName(kMagenta));
    // The badge covers columns 700 to 749 and rows 100 to 149 of the first screen.
    EXPECT_EQ(ColourName(PixelAt(into, 725, 125)), ColourName(kCyan));
    // Placed relative to its article, which starts at row 600, the badge would land on rows 700 to
    // 749. Green here shows that it did not move there.
    EXPECT_EQ(ColourName(PixelAt(into, 725, 725)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 600)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 5599)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 400, 5700)), ColourName(kBlue));
    // The last row is blue, so the banner was not drawn at the bottom of the document as well.
    EXPECT_EQ(ColourName(PixelAt(into, 400, 5799)), ColourName(kBlue));
    // The view itself kept its size, and the banner is fixed again.
    EXPECT_EQ(browser.BodyScrollSize().height, 5800);
    EXPECT_EQ(window.Evaluate("String(innerHeight)"), "600");
    EXPECT_EQ(window.Evaluate("getComputedStyle(banner).position"), "fixed");
    // A missing attribute reads as "null" here. The banner had no style attribute before the
    // drawing and must not keep one after it, and the badge must have its own text back unchanged.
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
    // The canvas takes the background of the html element, or that of the body if html has none,
    // or white if neither is set. Half-transparent blue over white gives about 0x7F for red and
    // green.
    const std::vector<Case> cases = {
        {"html{background:#00ffff}body{background:#ff0000}", kCyan},
        {"body{background:#ffff00}", kYellow},
        {"", kWhite},
        {"html{background:rgba(0,0,255,0.5)}", 0xFF7F7FFF},
    };
    // Compares the four channels one by one and allows a difference of 1, because half of 255 may
    // be rounded either way.
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (const int shift : {0, 8, 16, 24}) {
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
        const std::string path = pages.Write(
            "background.html",
            Page("Background",
                 std::string("<style>body{margin:0;width:500px}") + c.style + "</style>",
                 "<div style=\"width:300px;height:1000px;background:#000\"></div>"));
        ASSERT_TRUE(window.Load(path));
        // The view is 800 px wide and the content 1000 px tall, so the drawing leaves a strip on
        // the right and one at the bottom of this surface to be filled.
        Surface into(1000, 1500);
        into.Fill(0xFF123456);
        ASSERT_TRUE(browser.DrawDocument(into).Drawn());
        EXPECT_EQ(ColourName(PixelAt(into, 10, 10)), "#000000");
        // The canvas beside the body, as the engine draws it.
        const std::uint32_t drawn = PixelAt(into, 700, 10);
        EXPECT_TRUE(near(drawn, c.fill)) << ColourName(drawn);
        // The three points lie to the right of the drawing, below it and in the far corner. They
        // are compared with the pixel the engine drew, so that no seam shows between the two.
        for (const auto& [x, y] : {std::pair{950, 10}, std::pair{10, 1400}, std::pair{999, 1499}}) {
            EXPECT_TRUE(near(PixelAt(into, x, y), drawn))
                << ColourName(PixelAt(into, x, y)) << " at " << x << ", " << y;
        }
    }
}

TEST(WebKitBrowserTest, LoadsDeferredImagesBeforeTheDrawing) {
    HttpServer server;
    server.Serve("/lazy.svg", SquareSvg("#ff0000"), "image/svg+xml");
    server.Serve("/observed.svg", SquareSvg("#00ff00"), "image/svg+xml");
    server.Serve("/scrolled.svg", SquareSvg("#0000ff"), "image/svg+xml");
    // Three images far below the first screen are held back in three ways: by the engine's own
    // lazy loading, by an intersection observer and by a scroll listener. They need different
    // triggers, so scrolling through the page has to set off all of them.
    server.Serve(
        "/deferred.html",
        Page("Deferred",
             "<style>html,body{margin:0;background:#fff}"
             "img{position:absolute;left:0;width:200px;height:200px}</style>",
             "<div style=\"height:20000px\"></div>"
             "<img id=\"lazy\" loading=\"lazy\" src=\"/lazy.svg\" style=\"top:15000px\">"
             "<img id=\"observed\" data-src=\"/observed.svg\" style=\"top:17000px\">"
             "<img id=\"scrolled\" data-src=\"/scrolled.svg\" style=\"top:19000px\">"
             "<script>"
             "const observed = document.getElementById('observed');"
             "new IntersectionObserver((entries, observer) => {"
             "  for (const e of entries) if (e.isIntersecting) {"
             "    e.target.src = e.target.dataset.src; observer.unobserve(e.target); }"
             "}).observe(observed);"
             "addEventListener('scroll', () => {"
             "  const s = document.getElementById('scrolled');"
             "  if (!s.src && s.getBoundingClientRect().top < innerHeight) s.src = s.dataset.src;"
             "});"
             "</script>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(server.Url("/deferred.html")));
    RunFor(300ms);
    // The page does defer them.
    ASSERT_EQ(server.RequestCount("/lazy.svg"), 0);
    ASSERT_EQ(server.RequestCount("/observed.svg"), 0);
    ASSERT_EQ(server.RequestCount("/scrolled.svg"), 0);

    browser.SetVisible(false);
    const auto start = Clock::now();
    // The 10 seconds are an upper bound. The call must return earlier, once the images have
    // arrived.
    browser.LoadDeferredContent(10s);
    const int took = Elapsed(start);
    EXPECT_LT(took, 10000);
    EXPECT_EQ(server.RequestCount("/lazy.svg"), 1);
    EXPECT_EQ(server.RequestCount("/observed.svg"), 1);
    EXPECT_EQ(server.RequestCount("/scrolled.svg"), 1);
    // The walk through the page must leave it at its top and must not make the hidden widget
    // visible.
    EXPECT_EQ(window.Evaluate("String(scrollY)"), "0");
    EXPECT_EQ(browser.Widget().get_opacity(), 0.0) << "no longer hidden";

    Surface into(800, 20000);
    ASSERT_TRUE(browser.DrawDocument(into).Drawn());
    // Each image is 200 px square, so the sample points are the centres of the images at 15000,
    // 17000 and 19000.
    EXPECT_EQ(ColourName(PixelAt(into, 100, 15100)), ColourName(kRed));
    EXPECT_EQ(ColourName(PixelAt(into, 100, 17100)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 100, 19100)), ColourName(kBlue));
}

TEST(WebKitBrowserTest, LoadingDeferredContentWaitsForWebFonts) {
    HttpServer server;
    HttpServer::Response font;
    font.body = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    ASSERT_FALSE(font.body.empty()) << "fonts-dejavu-core is needed";
    font.content_type = "font/ttf";
    // The delay is longer than the 200 ms the test lets pass after the load, so the font is still
    // on its way when the wait begins.
    font.delay = 1500ms;
    server.Serve("/late.ttf", font);
    // The text that uses the font appears after the page has loaded, so the load does not
    // wait for it.
    server.Serve("/font.html",
                 Page("Font",
                      "<style>@font-face{font-family:Late;src:url(/late.ttf)}"
                      "#text{font:40px Late}</style>",
                      "<p id=\"text\"></p><script>addEventListener('load', () => setTimeout("
                      "() => { document.getElementById('text').textContent = 'Late text'; }, 0))"
                      "</script>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(server.Url("/font.html")));
    RunFor(200ms);
    // Makes sure that the font really is missing before the call; otherwise the check after it
    // would pass without any waiting.
    ASSERT_EQ(window.Evaluate("document.fonts.check('40px Late') ? 'yes' : 'no'"), "no");

    const auto start = Clock::now();
    window.Browser().LoadDeferredContent(10s);
    const int took = Elapsed(start);
    EXPECT_EQ(window.Evaluate("document.fonts.check('40px Late') ? 'yes' : 'no'"), "yes");
    EXPECT_LT(took, 10000);
    EXPECT_EQ(server.RequestCount("/late.ttf"), 1);
}

// Only a page that watches what comes into view is taken through its height: the walk costs a
// rendering frame per screen, and a plain page has nothing it could bring in.
TEST(WebKitBrowserTest, OnlyPagesThatWatchScrollingAreWalkedThrough) {
    struct Case {
        const char* name;
        const char* watcher;
        bool walked;
        const char* markup = "";
    };
    // A handler may be set by a listener, an observer, a property of the window, the document or
    // an element, or an attribute in the markup. A property set to null watches nothing, so that
    // page must be left alone.
    const Case cases[] = {
        {"plain page", "", false},
        {"scroll listener", "addEventListener('scroll', () => {});", true},
        {"intersection observer",
         "new IntersectionObserver(() => {}).observe(document.getElementById('end'));", true},
        {"window handler", "window.onscroll = () => {};", true},
        {"document handler", "document.onscroll = () => {};", true},
        {"element handler", "document.getElementById('end').onscroll = () => {};", true},
        {"handler cleared", "window.onscroll = null;", false},
        {"handler in the markup", "", true, "<div onscroll=\"void 0\"></div>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFiles files;
        // The deepest position the page was ever at, seen each frame without a listener.
        const std::string body =
            std::string(c.markup) +
            "<div style=\"height:20000px\"></div><div id=end>end</div><script>"
            "window.deepest = 0; (function look() {"
            "  deepest = Math.max(deepest, scrollY); requestAnimationFrame(look); })();" +
            c.watcher + "</script>";
        BrowserWindow window;
        ASSERT_TRUE(window.Load(files.Write("walk.html", Page("Walk", "", body))));
        window.Browser().SetVisible(false);
        window.Browser().LoadDeferredContent(10s);
        const std::string deepest = window.Evaluate("String(deepest)").value_or("none");
        // The value stays 0 when no frame ever saw the page scrolled. The position is sampled once
        // per frame instead of by a scroll listener, since a listener would itself make the page
        // one that watches.
        EXPECT_EQ(deepest != "0", c.walked) << deepest;
        EXPECT_EQ(window.Evaluate("String(scrollY)"), "0");
    }
}

// Whatever the page does, the wait ends within its bound, back at the page's top.
TEST(WebKitBrowserTest, LoadingDeferredContentEndsWithinItsBoundOnAStallingPage) {
    struct Case {
        const char* name;
        const char* script;
        bool back_at_top;  // a page that never gives its thread back cannot be scrolled
    };
    // In the first case an image and a font never arrive and every scroll event blocks for 300 ms.
    // The page is 50 views of 600 px tall, so blocking once per view would take 15 s against a
    // bound of 2 s. In the second case the page's thread never comes back at all.
    const std::vector<Case> cases = {
        // After the load, which would otherwise wait for them.
        {"stalled image, stalled font and slow scroll handlers",
         "addEventListener('load', () => setTimeout(() => {"
         "  const image = new Image(); image.src = '/never.svg'; document.body.appendChild(image);"
         "  document.body.style.fontFamily = 'Never';"
         "}, 0));"
         "addEventListener('scroll', () => {"
         "  const t = performance.now(); while (performance.now() - t < 300) {} });",
         true},
        {"a scroll handler that never returns",
         "addEventListener('scroll', () => { while (true) {} });", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        HttpServer::Response never;
        never.stall = true;
        server.Serve("/never.svg", never);
        server.Serve("/never.ttf", never);
        server.Serve(
            "/stall.html",
            Page("Stall", "<style>@font-face{font-family:Never;src:url(/never.ttf)}</style>",
                 std::string("<div style=\"height:30000px\">text</div><script>") + c.script +
                     "</script>"));
        BrowserWindow window;
        ASSERT_TRUE(window.Load(server.Url("/stall.html")));
        const auto start = Clock::now();
        window.Browser().LoadDeferredContent(2000ms);
        const int took = Elapsed(start);
        // The bound, with room for a slow machine; a stalled wait would take far longer.
        EXPECT_LE(took, 2000 + 1500);
        if (c.back_at_top) {
            // The requests were made, so the wait really did have an unfinished image and font
            // before it.
            EXPECT_EQ(server.RequestCount("/never.svg"), 1);
            EXPECT_EQ(server.RequestCount("/never.ttf"), 1);
            EXPECT_EQ(window.Evaluate("String(scrollY)"), "0");
        }
        // A frozen web process would hold up every later call to the engine's data manager.
        webkit_web_view_terminate_web_process(window.View());
    }
}

// A page that goes elsewhere by itself 300 ms after its load stays while page navigations are
// held, and can go again once they are released.
TEST(WebKitBrowserTest, HeldPageNavigationsKeepThePage) {
    struct Case {
        const char* name;
        std::string head, body;
        // What shows where the page is, in the top document (a frame's address for a frame).
        const char* where;
        const char* first;
        const char* moved;
    };
    // Opens a handler that acts 300 ms after the load. Each case adds its own way of leaving and
    // closes the timer and the listener with "}, 300));".
    const std::string later = "addEventListener('load', () => setTimeout(() => { ";
    // The page leaves by setting its location, by a refresh tag added late, by opening a window
    // onto itself, or by a frame that moves on alone. For the frame the top document stays, so its
    // path is looked at instead of the title.
    const std::vector<Case> cases = {
        {"script", "", "<script>" + later + "location.href = '/second.html'; }, 300));</script>",
         "document.title", "First", "Second"},
        {"refresh", "",
         "<script>" + later +
             "const m = document.createElement('meta'); m.httpEquiv = 'refresh';"
             "m.content = '0; url=/second.html'; document.head.append(m); }, 300));</script>",
         "document.title", "First", "Second"},
        {"new window", "",
         "<script>" + later + "window.open('/second.html', '_top'); }, 300));</script>",
         "document.title", "First", "Second"},
        {"frame", "", "<iframe src=\"/frame.html\"></iframe>", "frames[0].location.pathname",
         "/frame.html", "/second.html"},
    };
    for (const bool hold : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hold ? ", held" : ", not held"));
            HttpServer server;
            server.Serve("/first.html", Page("First", c.head, c.body));
            server.Serve("/frame.html", Page("Frame", "",
                                             "<script>" + later +
                                                 "location.href = '/second.html'; }, 300));"
                                                 "</script>"));
            server.Serve("/second.html", Page("Second", "", ""));
            server.Serve("/third.html", Page("Third", "", ""));
            BrowserWindow window;
            WebKitBrowser& browser = window.Browser();
            ASSERT_TRUE(window.Load(server.Url("/first.html")));
            // Set right after the load, before the page's 300 ms timer is due.
            browser.HoldPageNavigations(hold);
            const std::string where = std::string("String(") + c.where + ")";
            if (hold) {
                // One second is well past the page's own timer, so the attempt to leave has been
                // made and stopped by then.
                RunFor(1s);
                EXPECT_EQ(window.Evaluate(where), c.first);
                EXPECT_EQ(webkit_web_view_get_uri(window.View()), server.Url("/first.html"));
                EXPECT_EQ(TitleOnceSettled(window, "First"), "First");
            } else {
                // Without the hold the same page must move on. This shows that the held runs stay
                // because of the hold and not because the page never tried.
                EXPECT_TRUE(RunUntil([&] { return window.Evaluate(where) == c.moved; }, 5s))
                    << window.Evaluate(where).value_or("no answer");
            }
            browser.HoldPageNavigations(false);
            // The timer lets the evaluation finish before the page leaves, and the trailing empty
            // text is its result in place of the timer's number. In the held runs this also shows
            // that the release takes effect.
            window.Evaluate("setTimeout(() => { location.href = '/third.html'; }, 0), ''");
            EXPECT_EQ(TitleOnceSettled(window, "Third"), "Third");
        }
    }
}

// Held page navigations leave alone what the layer itself loads: its own navigations, the
// server's redirects of them, and the lazy frames it makes load.
TEST(WebKitBrowserTest, HeldPageNavigationsLetTheLayersOwnLoadsThrough) {
    HttpServer server;
    HttpServer::Response moved;
    moved.status = 302;
    moved.headers = {{"Location", "/target.html"}};
    server.Serve("/moved.html", moved);
    server.Serve("/target.html", Page("Target", "", ""));
    server.Serve("/frame.html", Page("Lazy frame", "", ""));
    server.Serve("/lazy.html", Page("Lazy", "<style>iframe{position:absolute;top:15000px}</style>",
                                    "<div style=\"height:20000px\"></div>"
                                    "<iframe loading=\"lazy\" src=\"/frame.html\"></iframe>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    // The hold is on before the first load, so everything that follows has to pass through it.
    browser.HoldPageNavigations(true);

    ASSERT_TRUE(window.Load(server.Url("/moved.html")));
    // The redirect is answered by the server within a load the layer began, so it must be followed
    // to its end.
    EXPECT_EQ(webkit_web_view_get_uri(window.View()), server.Url("/target.html"));
    EXPECT_EQ(TitleOnceSettled(window, "Target"), "Target");

    ASSERT_TRUE(window.Load(server.HostAndPort("/lazy.html")));
    EXPECT_EQ(TitleOnceSettled(window, "Lazy"), "Lazy");
    // The frame lies 15,000 px down and is lazy, so the page's load alone must not fetch it. The
    // fetch below then comes from LoadDeferredContent, which the hold must not stop.
    ASSERT_EQ(server.RequestCount("/frame.html"), 0);
    browser.SetVisible(false);
    browser.LoadDeferredContent(10s);
    EXPECT_EQ(server.RequestCount("/frame.html"), 1);
    EXPECT_EQ(window.Evaluate("document.querySelector('iframe').contentDocument.title"),
              "Lazy frame");
    browser.HoldPageNavigations(false);
}

TEST(WebKitBrowserTest, DroppingTheCachedCopyServesAChangedPageFresh) {
    HttpServer server;
    auto serve = [&](const std::string& title) {
        HttpServer::Response response;
        response.body = Page(title, "", "<p>" + title);
        // With this header the engine may show its stored copy for an hour without asking the
        // server, so the changed page stays unseen until the copy is dropped.
        response.headers = {{"Cache-Control", "max-age=3600"}};
        server.Serve("/cached.html", response);
    };
    server.Serve("/elsewhere.html", Page("Elsewhere", "", ""));
    const std::string address = server.Url("/cached.html");
    BrowserWindow window;
    serve("First");
    ASSERT_TRUE(window.Load(address));
    EXPECT_EQ(TitleOnceSettled(window, "First"), "First");

    serve("Second");
    // Another page comes in between, so that the next load is a new visit to the address.
    ASSERT_TRUE(window.Load(server.Url("/elsewhere.html")));
    ASSERT_TRUE(window.Load(address));
    // Without dropping it, the engine shows its stored copy.
    EXPECT_EQ(TitleOnceSettled(window, "First"), "First");
    // Still one request: the second visit never reached the server, so a stored copy does exist
    // for the next step to drop.
    EXPECT_EQ(server.RequestCount("/cached.html"), 1);

    ASSERT_TRUE(window.Load(server.Url("/elsewhere.html")));
    window.Browser().DropCachedCopy(address);
    ASSERT_TRUE(window.Load(address));
    EXPECT_EQ(TitleOnceSettled(window, "Second"), "Second");
    // The second request proves that the new title came from the server.
    EXPECT_EQ(server.RequestCount("/cached.html"), 2);

    // An address with nothing stored is no error.
    EXPECT_NO_THROW(window.Browser().DropCachedCopy("127.0.0.2:9/nothing.html"));
    EXPECT_NO_THROW(window.Browser().DropCachedCopy("not an address"));
}

// The parameter tells whether scroll bars float over the page (true) or take up columns of their
// own (false).
class ScrollBarTest : public ::testing::TestWithParam<bool> {};

// What the layer reports is what the view draws at its right edge.
TEST_P(ScrollBarTest, WidthIsWhatTheViewDrawsAtItsRightEdge) {
    const bool overlay = GetParam();
    // Declared before the window, so the setting is in place when the view is made and is undone
    // only after the view has gone.
    const OverlayScrolling scrolling(overlay);
    PageFiles pages;
    // The page is 3000 px tall in a view of 600, so it needs a vertical scroll bar. The red
    // background makes any column that is not page stand out.
    const std::string path = pages.Write(
        "tall.html", Page("Tall", "<style>html{background:#ff0000}body{margin:0}</style>",
                          "<div style=\"height:3000px\"></div>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    const int width = browser.VerticalScrollBarWidth();
    Surface into(800, 600);
    ASSERT_TRUE(browser.DrawView(into).Drawn());
    if (overlay) {
        EXPECT_EQ(width, 0);
        EXPECT_EQ(ColourName(PixelAt(into, 799, 300)), ColourName(kRed));
    } else {
        // The engine leaves classic scroll bars out of its drawing; their columns hold a plain
        // track, which a capture that cuts `width` columns leaves out exactly.
        ASSERT_GT(width, 0);
        EXPECT_LT(width, 40);
        // If the width were 15, columns 785 to 799 would be the bar and column 784 the last one of
        // the page. The page's column and both ends of the bar are checked, so a width wrong by
        // one is noticed.
        EXPECT_EQ(ColourName(PixelAt(into, 800 - width - 1, 300)), ColourName(kRed));
        for (const int x : {800 - width, 799}) {
            EXPECT_EQ(ColourName(PixelAt(into, x, 300)), "#fcfcfc") << "at " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OverlayOrNot, ScrollBarTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Gives the two runs readable names in place of numbers.
                             return param.param ? "Overlay" : "Classic";
                         });

TEST(WebKitBrowserTest, StatusTextShowsTheLinkUnderThePointer) {
    PageFiles pages;
    const std::string path = pages.Write(
        "link.html",
        Page("Link", "<style>body{margin:0}a{display:block;height:300px;background:#ff0}</style>",
             "<a href=\"http://example.invalid/target\">target</a><p>plain</p>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    // The pointer is moved by an outside tool that finds the window by its X11 number, so the test
    // cannot work on another display system.
    const unsigned long window_id = window.X11WindowId();
    ASSERT_NE(window_id, 0u) << "needs the X11 backend (Xvfb)";
    const std::string xid = std::to_string(window_id);
    // Coordinates count from the window's top-left corner. A failed command ends only this lambda,
    // not the test, but it still marks the test as failed.
    auto move = [&](int x, int y) {
        const std::string command =
            "xdotool mousemove --window " + xid + " " + std::to_string(x) + " " + std::to_string(y);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    // The newest status text, or an empty one if none has been reported yet.
    auto last = [&] { return window.StatusTexts().empty() ? "" : window.StatusTexts().back(); };
    // Tests running at the same time open their windows at the display's top-left corner, and
    // one of them above this window would take the pointer: move out of their way, on top.
    const std::string aside = "xdotool windowmove " + xid + " 1100 560 windowraise " + xid;
    ASSERT_EQ(std::system(aside.c_str()), 0) << aside;
    // The window has to be at its new place before the pointer is moved relative to it.
    RunFor(200ms);

    move(100, 100);
    EXPECT_TRUE(RunUntil([&] { return last() == "http://example.invalid/target"; }, 5s)) << last();
    // The link covers rows 0 to 299, so row 500 is off it and the status text must be cleared
    // again.
    move(100, 500);
    EXPECT_TRUE(RunUntil([&] { return last().empty(); }, 5s)) << last();
}

TEST(WebKitBrowserTest, StatusTextFollowsTheLoad) {
    PageFiles pages;
    const std::string path = pages.Write("page.html", Page("Page", "", "<p>page"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    const auto& texts = window.StatusTexts();
    ASSERT_FALSE(texts.empty());
    // The first text names the address being loaded and the last one reports the end; what comes
    // between them is left open.
    EXPECT_NE(texts.front().find(pages.Uri("page.html")), std::string::npos) << texts.front();
    EXPECT_EQ(texts.back(), "Done");
}

}  // namespace
}  // namespace vistrel::testing
