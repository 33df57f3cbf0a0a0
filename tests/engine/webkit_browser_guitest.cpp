// The browser layer over the real engine, on pages the tests write or serve from 127.0.0.1:
// the document's size and title, loading, events, held navigations, a web process that dies.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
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

// Without the body's margins the size read is exactly that of the div, and at 1500 pixels it is
// wider than the window's 800: the content counts, not the view.
TEST(WebKitBrowserTest, ReadsScrollSizeAndTitleOfALocalPage) {
    PageFiles pages;
    const std::string path =
        pages.Write("sized.html", Page("Known size", "<style>body{margin:0}</style>",
                                       "<div style=\"width:1500px;height:2345px\"></div>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    const ScrollSize size = RunTask(window.Browser().BodyScrollSize());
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
    const ScrollSize size = RunTask(browser.BodyScrollSize());
    ASSERT_EQ(size.width, 800);
    // The top margin, the block and the bottom margin, 3016 in all; the checks below rely on these
    // edges.
    ASSERT_EQ(size.height, 8 + 3000 + 8);
    browser.SetVisible(false);

    struct Case {
        int width, height;
        bool copied;
    };
    // The first surface has the document's size and takes the drawing over without a copy. The
    // second is smaller both ways, so a part has to be copied into it.
    const std::vector<Case> cases = {{size.width, size.height, false}, {700, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Surface into(c.width, c.height);
        // A colour that is nowhere on the page, so a pixel the drawing missed cannot pass for
        // white or green.
        into.Fill(0xFF123456);
        ASSERT_TRUE(RunTask(browser.DrawDocument(into)).Drawn());
        const WebKitBrowser::DrawStages& stages = browser.LastDrawStages();
        EXPECT_EQ(stages.drawn_width, size.width);
        EXPECT_EQ(stages.drawn_height, size.height);
        EXPECT_EQ(stages.copied, c.copied);
        // The margins are 8 pixels wide: (3, 3) is still in them and (8, 8) is the block's first
        // pixel.
        EXPECT_EQ(ColourName(PixelAt(into, 3, 3)), ColourName(kWhite));
        EXPECT_EQ(ColourName(PixelAt(into, 8, 8)), ColourName(kGreen));
        if (c.copied) {
            // In the cut-off drawing the corner is (699, 1999), well within the block, which
            // reaches to (791, 3007). Green there means the drawing was neither scaled down nor
            // shifted.
            EXPECT_EQ(ColourName(PixelAt(into, c.width - 1, c.height - 1)), ColourName(kGreen));
        } else {
            // The content's last pixel, then the margins beside and below it.
            EXPECT_EQ(ColourName(PixelAt(into, 791, 3007)), ColourName(kGreen));
            // One point in the right margin, one in the bottom margin, and the last pixel of the
            // 800 x 3016 drawing.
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
    // The starting layout is 800 wide and so 1600 tall, which gives the loop a known old size to
    // move away from.
    ASSERT_EQ(RunTask(browser.BodyScrollSize()).height, 1600);
    // The widths go up, down, up and back to the first. At 1200 x 2000 the view is taller than
    // before, yet the content, at 2400, is still taller than the view.
    for (const auto& [width, height] :
         {std::pair{1000, 700}, std::pair{640, 480}, std::pair{1200, 2000}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        browser.SetWidth(static_cast<float>(width));
        browser.SetHeight(static_cast<float>(height));
        // Nothing waits between the resize and this read, so BodyScrollSize itself has to wait for
        // the layout. An answer from the old one would show: after the step to 1000, a stale read
        // at 640 would give a height of 2000 instead of 1280.
        const ScrollSize size = RunTask(browser.BodyScrollSize());
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, 2 * width);
    }
}

TEST(WebKitBrowserTest, SizeReadFailsBeforeAnyDocument) {
    BrowserWindow window;
    try {
        RunTask(window.Browser().BodyScrollSize());
        // Reached only when no exception came; without it the test would pass on a size read from
        // nothing.
        FAIL() << "read a size with no document loaded";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kNoDocument);
        EXPECT_NE(error.Description().find("no document"), std::string::npos)
            << error.Description();
    }
    // The other calls do not throw without a document: the name is empty, both drawings tell the
    // reason in their outcome, and the scroll bar's width is 0.
    EXPECT_EQ(window.Browser().LocationName(), "");
    Surface into(800, 600);
    EXPECT_EQ(RunTask(window.Browser().DrawView(into)).failure, DrawFailure::kNoDocument);
    EXPECT_EQ(RunTask(window.Browser().DrawDocument(into)).failure, DrawFailure::kNoDocument);
    EXPECT_EQ(RunTask(window.Browser().VerticalScrollBarWidth()), 0);
}

// An SVG document loads normally but has no body element. The read fails with the same error
// number as with no document at all, so callers cannot tell the two cases apart by the number.
TEST(WebKitBrowserTest, SizeReadFailsOnADocumentWithoutBody) {
    PageFiles pages;
    const std::string path =
        pages.Write("picture.svg",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">"
                    "<title>No body</title><rect width=\"300\" height=\"200\"/></svg>");
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    try {
        RunTask(window.Browser().BodyScrollSize());
        FAIL() << "read a body size of an SVG document";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kNoDocument);
    }
}

TEST(WebKitBrowserTest, NavigatesToWhatAUserTypes) {
    PageFiles pages;
    // The space in the name makes the typed path differ from its URI, where a space is written as
    // %20.
    pages.Write("plain path.html", Page("From a plain path", "", "<p>file"));
    pages.Write("by uri.html", Page("From a file URI", "", "<p>uri"));
    HttpServer server;
    server.Serve("/served.html", Page("Served", "", "<p>served"));

    struct Case {
        std::string typed;
        std::string uri;
        std::string title;
    };
    // A plain path, a complete file URI, a host and port without a scheme, and an address with
    // spaces around it. The expected URI is in each case the complete one, so the third has to
    // gain its scheme and the fourth to lose its spaces.
    const std::vector<Case> cases = {
        {pages.Path("plain path.html"), pages.Uri("plain path.html"), "From a plain path"},
        {pages.Uri("by uri.html"), pages.Uri("by uri.html"), "From a file URI"},
        {server.HostAndPort("/served.html"), server.Url("/served.html"), "Served"},
        {"  " + server.Url("/served.html") + " ", server.Url("/served.html"), "Served"},
    };
    BrowserWindow window;
    // One window takes all the cases in turn, so the last one loads the address that is already
    // shown and must complete all the same.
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
        HttpServer closed;  // its port is free again once it is gone
        refused = closed.Url("/missing.html");
    }
    BrowserWindow window;
    // Load succeeds although nothing listens at the address: a failed load still has to report its
    // completion, or callers waiting for it would hang.
    ASSERT_TRUE(window.Load(refused));
    // Gives a second completion time to arrive, so that the count below would catch it.
    RunFor(500ms);
    EXPECT_EQ(window.Completions(), 1);
    ASSERT_FALSE(window.StatusTexts().empty());
    EXPECT_NE(window.StatusTexts().back().find("Could not connect"), std::string::npos)
        << window.StatusTexts().back();
    // The engine's error page is a document the layer can read and draw.
    EXPECT_NO_THROW(RunTask(window.Browser().BodyScrollSize()));
    Surface into(800, 600);
    EXPECT_TRUE(RunTask(window.Browser().DrawView(into)).Drawn());
    // The failure must not stick: the same browser loads a good page afterwards.
    ASSERT_TRUE(window.Load(good));
    EXPECT_EQ(TitleOnceSettled(window, "Good"), "Good");
}

TEST(WebKitBrowserTest, APageWithTwoFramesCompletesThreeTimes) {
    PageFiles pages;
    pages.Write("left.html", Page("Left", "", "<p>left"));
    // The picture is loaded as part of its frame's document and must not add a completion of its
    // own.
    pages.Write("right.html", Page("Right", "", "<p>right <img src=\"square.svg\">"));
    pages.Write("square.svg", SquareSvg("#00ff00"));
    const std::string framed =
        pages.Write("framed.html", Page("Framed", "",
                                        "<iframe src=\"left.html\"></iframe>"
                                        "<iframe src=\"right.html\"></iframe>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(framed));
    RunFor(1s);  // anything late would show now
    // One for each of the two frames and one for the top document.
    EXPECT_EQ(window.Completions(), 3);

    // And a page without frames: once.
    const int before = window.Completions();
    // The window's count goes on from the first page, so only the difference tells about this
    // load.
    ASSERT_TRUE(window.Load(pages.Path("left.html")));
    RunFor(500ms);
    EXPECT_EQ(window.Completions() - before, 1);
}

TEST(WebKitBrowserTest, SurvivesTheWebProcessDyingAndLoadsAgain) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(path));
    Surface into(800, 600);
    // Shows that drawing works on this page, so the failures below come from the lost process.
    ASSERT_TRUE(RunTask(browser.DrawView(into)).Drawn());

    webkit_web_view_terminate_web_process(window.View());
    // The engine reports the end of the process through the main loop, which has to run for the
    // browser to learn of it.
    RunFor(200ms);
    // With the process gone the drawings return an outcome that is not drawn, while the size read
    // throws. Callers have to handle both ways of failing.
    EXPECT_FALSE(RunTask(browser.DrawView(into)).Drawn());
    EXPECT_FALSE(RunTask(browser.DrawDocument(into)).Drawn());
    EXPECT_THROW(RunTask(browser.BodyScrollSize()), AppError);

    ASSERT_TRUE(window.Load(path));
    // Wipes the first drawing of the same page, whose red pixel would otherwise satisfy the check
    // below.
    into.Fill(0);
    EXPECT_TRUE(RunTask(browser.DrawView(into)).Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 10, 10)), ColourName(kRed));
    // The full height of the page shows that the new process has laid out the whole document, not
    // just answered.
    EXPECT_EQ(RunTask(browser.BodyScrollSize()).height, 40000);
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
    // The page is still taking this new size when the drawing is asked for, which gives the timer
    // below time to fire during the wait.
    browser.SetWidth(1200);
    browser.SetHeight(3000);

    DrawOutcome inner;
    bool fired = false;
    int ticks = 0;
    auto during = Glib::signal_timeout().connect(
        [&] {
            ++ticks;
            // The timer fires again and again, but the second drawing and the navigation are tried
            // only once.
            if (!fired) {
                fired = true;
                Surface second(1200, 3000);
                // Runs the main loop inside the handler while the outer drawing is still waiting.
                // The refusal has to come back by itself, since the outer drawing cannot go on
                // until this handler returns.
                inner = RunTask(browser.DrawView(second));
                browser.Navigate(other);
            }
            return true;
        },
        1);
    Surface into(1200, 3000);
    const DrawOutcome result = RunTask(browser.DrawView(into));
    // Stops the timer before the checks: its handler refers to local variables, and a failed
    // assertion would leave the function.
    during.disconnect();
    ASSERT_TRUE(fired) << "no handler ran during the drawing";
    EXPECT_EQ(inner.failure, DrawFailure::kBusy);
    EXPECT_TRUE(result.Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 5, 10)), ColourName(kRed));
    // Near the bottom of the 3000-pixel view, so the whole height is drawn. The other page is cyan
    // everywhere, so red and green also prove that the navigation did not get in first.
    EXPECT_EQ(ColourName(PixelAt(into, 5, 2799)), ColourName(kGreen));

    // The held navigation has started now.
    ASSERT_TRUE(RunUntil([&] { return browser.LocationName() == "Other"; }, 20s));
}

// A handler cancels an operation while it waits for the engine, and destroys the browser: the
// engine's answers that come later touch neither, and the operation's end is never told.
TEST(WebKitBrowserTest, AnOperationCancelledWithItsBrowserLeavesNothingBehind) {
    PageFiles pages;
    const std::string path = pages.Write("markers.html", MarkerPage());
    struct Case {
        const char* name;
        std::function<Task<void>(WebKitBrowser&, Surface&)> operation;
    };
    // Each lambda drops its operation's result, so that one type of task fits them all. They
    // capture nothing on purpose: a coroutine's frame keeps its parameters but not the lambda
    // object, so captures would be lost if the lambda went before the coroutine ended.
    const std::vector<Case> cases = {
        {"BodyScrollSize",
         [](WebKitBrowser& b, Surface&) -> Task<void> { co_await b.BodyScrollSize(); }},
        {"DrawView",
         [](WebKitBrowser& b, Surface& into) -> Task<void> { co_await b.DrawView(into); }},
        {"DrawDocument",
         [](WebKitBrowser& b, Surface& into) -> Task<void> { co_await b.DrawDocument(into); }},
        {"LoadDeferredContent",
         [](WebKitBrowser& b, Surface&) -> Task<void> {
             co_await b.LoadDeferredContent(std::chrono::milliseconds(3000));
         }},
        {"VerticalScrollBarWidth",
         [](WebKitBrowser& b, Surface&) -> Task<void> { co_await b.VerticalScrollBarWidth(); }},
        {"DropCachedCopy",
         [](WebKitBrowser& b, Surface&) -> Task<void> {
             co_await b.DropCachedCopy("http://127.0.0.1:9/");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A browser without a BrowserWindow, because the test has to destroy it in the middle of
        // an operation.
        auto browser = std::make_unique<WebKitBrowser>();
        browser->Move(0, 0, 800, 600);
        int completions = 0;
        browser->signal_document_complete.connect([&] { ++completions; });
        browser->Navigate(path);
        ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 20s));
        // Declared before the job, as is the browser, because the operation holds references to
        // both. Locals go in reverse order, so the job goes first.
        Surface into(800, 600);
        bool ended = false;
        // The operation runs up to its first wait within this line. If it finished without
        // waiting, there would be nothing to cancel, hence the check that follows.
        Job job(c.operation(*browser, into), [&](std::exception_ptr) { ended = true; });
        ASSERT_TRUE(job.Running()) << "the operation did not wait for the engine";
        // Ahead of the engine's answer, which may be waiting already.
        bool cancelled = false;
        Glib::signal_idle().connect_once(
            [&] {
                // The order matters: the suspended operation refers to the browser, so it has to
                // be cancelled before the browser is destroyed.
                job.Cancel();
                browser.reset();
                cancelled = true;
            },
            Glib::PRIORITY_HIGH);
        ASSERT_TRUE(RunUntil([&] { return cancelled; }, 1s));
        // Time for the answers that were on their way to come.
        RunUntil([] { return false; }, 500ms);
        // Cancelling is not an ending: the callback stays silent, and the job merely stops
        // running.
        EXPECT_FALSE(ended);
        EXPECT_FALSE(job.Running());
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
    // The opening shared by all the scripts; each case adds its own way of leaving and closes the
    // brackets with the 300 ms. The time counts from the load event, so the page is complete
    // before it tries to leave.
    const std::string later = "addEventListener('load', () => setTimeout(() => { ";
    // Four ways for a page to move: a script setting the location, a refresh added later,
    // window.open aimed at the top window, and a frame that moves alone. In the last the top
    // document stays, so the frame's path is watched instead of the title.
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
    // The round without the hold proves that each page really does leave by itself; otherwise the
    // held round would also pass for a script that does nothing.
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
            // Set after the load has completed but within the 300 ms the page waits, so the hold
            // is in place when the page tries to leave.
            browser.HoldPageNavigations(hold);
            const std::string where = std::string("String(") + c.where + ")";
            if (hold) {
                // Well past the 300 ms, so the attempt has been made and turned down by the time
                // the place is read.
                RunFor(1s);
                EXPECT_EQ(window.Evaluate(where), c.first);
                EXPECT_EQ(webkit_web_view_get_uri(window.View()), server.Url("/first.html"));
                EXPECT_EQ(TitleOnceSettled(window, "First"), "First");
            } else {
                // Asks repeatedly, because the moment of the move is not known. A question may go
                // without an answer, so the failure message has a fallback text.
                EXPECT_TRUE(RunUntil([&] { return window.Evaluate(where) == c.moved; }, 5s))
                    << window.Evaluate(where).value_or("no answer");
            }
            browser.HoldPageNavigations(false);
            // The timer lets the script return its answer before the page goes away, and the empty
            // string at the end is returned in place of the timer's number. It runs after held and
            // free rounds alike, so a hold that outlasts its release would fail here.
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
    // A redirect by the server: the browser asks for one address and the engine goes on to
    // another, which a hold could mistake for a move made by the page.
    moved.status = 302;
    moved.headers = {{"Location", "/target.html"}};
    server.Serve("/moved.html", moved);
    server.Serve("/target.html", Page("Target", "", ""));
    server.Serve("/frame.html", Page("Lazy frame", "", ""));
    // The frame lies 15000 pixels down, far below the view, so the engine puts off loading it
    // until something brings it near.
    server.Serve("/lazy.html", Page("Lazy", "<style>iframe{position:absolute;top:15000px}</style>",
                                    "<div style=\"height:20000px\"></div>"
                                    "<iframe loading=\"lazy\" src=\"/frame.html\"></iframe>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    // Set before the first load, unlike in the test above, so the layer's own navigations have to
    // pass while the hold is on.
    browser.HoldPageNavigations(true);

    ASSERT_TRUE(window.Load(server.Url("/moved.html")));
    EXPECT_EQ(webkit_web_view_get_uri(window.View()), server.Url("/target.html"));
    EXPECT_EQ(TitleOnceSettled(window, "Target"), "Target");

    ASSERT_TRUE(window.Load(server.HostAndPort("/lazy.html")));
    EXPECT_EQ(TitleOnceSettled(window, "Lazy"), "Lazy");
    // Makes sure the frame is still waiting; if the engine had loaded it early, the count below
    // would prove nothing.
    ASSERT_EQ(server.RequestCount("/frame.html"), 0);
    browser.SetVisible(false);
    RunTask(browser.LoadDeferredContent(10s));
    // Exactly one request: the frame was let through, and was not loaded a second time.
    EXPECT_EQ(server.RequestCount("/frame.html"), 1);
    // Reads into the frame's document, which works because both pages come from the same server.
    // The title shows that the document arrived, not only that it was asked for.
    EXPECT_EQ(window.Evaluate("document.querySelector('iframe').contentDocument.title"),
              "Lazy frame");
    browser.HoldPageNavigations(false);
}

TEST(WebKitBrowserTest, StatusTextShowsTheLinkUnderThePointer) {
    PageFiles pages;
    const std::string path = pages.Write(
        "link.html",
        Page("Link", "<style>body{margin:0}a{display:block;height:300px;background:#ff0}</style>",
             "<a href=\"http://example.invalid/target\">target</a><p>plain</p>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    const unsigned long window_id = window.X11WindowId();
    // The pointer is moved by xdotool, which addresses a window by its X11 number, so the test
    // cannot go on without one.
    ASSERT_NE(window_id, 0u) << "needs the X11 backend (Xvfb)";
    const std::string xid = std::to_string(window_id);
    // Coordinates are relative to the window, so they still hold after the window is moved below.
    // A failed assertion in here leaves only the lambda, not the test.
    auto move = [&](int x, int y) {
        const std::string command =
            "xdotool mousemove --window " + xid + " " + std::to_string(x) + " " + std::to_string(y);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    // Gives an empty text while nothing has been reported, since back() must not be called on an
    // empty list.
    auto last = [&] { return window.StatusTexts().empty() ? "" : window.StatusTexts().back(); };
    // Tests running at the same time open their windows at the display's top-left corner, and
    // one of them above this window would take the pointer: move out of their way, on top.
    const std::string aside = "xdotool windowmove " + xid + " 1100 560 windowraise " + xid;
    ASSERT_EQ(std::system(aside.c_str()), 0) << aside;
    // Lets the move and the raising take effect before the pointer is placed relative to the
    // window.
    RunFor(200ms);

    // The link is a block 300 pixels high at the top of the page: y = 100 is on it, and y = 500 is
    // below it.
    move(100, 100);
    // The pointer's move reaches the page by way of the X server and the engine, so the text is
    // waited for and not read at once.
    EXPECT_TRUE(RunUntil([&] { return last() == "http://example.invalid/target"; }, 5s)) << last();
    move(100, 500);
    // Leaving the link must clear the text; an old address left standing would fail here.
    EXPECT_TRUE(RunUntil([&] { return last().empty(); }, 5s)) << last();
}

TEST(WebKitBrowserTest, StatusTextFollowsTheLoad) {
    PageFiles pages;
    const std::string path = pages.Write("page.html", Page("Page", "", "<p>page"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    const auto& texts = window.StatusTexts();
    // front() and back() below need at least one text.
    ASSERT_FALSE(texts.empty());
    // The first text names the address being loaded and the last says that it is done. What comes
    // between them is left open.
    EXPECT_NE(texts.front().find(pages.Uri("page.html")), std::string::npos) << texts.front();
    EXPECT_EQ(texts.back(), "Done");
}

}  // namespace
}  // namespace vistrel::testing
