// Bringing in what a page defers, with the real engine.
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

TEST(WebKitBrowserTest, LoadsDeferredImagesBeforeTheDrawing) {
    HttpServer server;
    server.Serve("/lazy.svg", SquareSvg("#ff0000"), "image/svg+xml");
    server.Serve("/observed.svg", SquareSvg("#00ff00"), "image/svg+xml");
    server.Serve("/scrolled.svg", SquareSvg("#0000ff"), "image/svg+xml");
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
    const MissingContent missing = RunTask(browser.LoadDeferredContent(10s));
    const int took = Elapsed(start);
    EXPECT_LT(took, 10000);
    EXPECT_FALSE(missing.Any()) << missing.images << " images, " << missing.frames << " frames";
    EXPECT_EQ(server.RequestCount("/lazy.svg"), 1);
    EXPECT_EQ(server.RequestCount("/observed.svg"), 1);
    EXPECT_EQ(server.RequestCount("/scrolled.svg"), 1);
    EXPECT_EQ(window.Evaluate("String(scrollY)"), "0");
    EXPECT_EQ(browser.Widget().get_opacity(), 0.0) << "no longer hidden";

    Surface into(800, 20000);
    ASSERT_TRUE(RunTask(browser.DrawDocument(into)).Drawn());
    EXPECT_EQ(ColourName(PixelAt(into, 100, 15100)), ColourName(kRed));
    EXPECT_EQ(ColourName(PixelAt(into, 100, 17100)), ColourName(kGreen));
    EXPECT_EQ(ColourName(PixelAt(into, 100, 19100)), ColourName(kBlue));
}

// A picture the page starts loading while it is taken through its height, answered late, is
// in the drawing: on a machine so busy that the engine's frames come slowly (each position must
// still be seen by the page's observer), and where the page fetches the picture before it puts
// it into the document (the document's pictures alone look complete meanwhile).
TEST(WebKitBrowserTest, APictureStartedDuringTheWalkIsWaitedFor) {
    struct Case {
        const char* name;
        const char* on_sight;  // run by the page's observer on the picture's element `e`
        bool busy;             // the program's main loop is kept busy meanwhile
    };
    const Case cases[] = {
        {"shown at sight, busy machine", "e.src = '/late.svg';", true},
        {"preloaded, then shown",
         "const i = new Image(); i.onload = () => { e.src = i.src; }; i.src = '/late.svg';", false},
        {"fetched, then shown",
         "fetch('/late.svg').then((r) => r.blob()).then((b) => {"
         " e.src = URL.createObjectURL(b); });",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        HttpServer::Response late;
        late.body = SquareSvg("#00ff00");
        late.content_type = "image/svg+xml";
        late.delay = 1500ms;
        server.Serve("/late.svg", late);
        server.Serve(
            "/walk.html",
            Page("Walk",
                 "<style>html,body{margin:0;background:#fff}"
                 "img{position:absolute;left:0;top:9700px;width:200px;height:200px}</style>",
                 std::string("<div style=\"height:10000px\"></div><img id=\"late\">"
                             "<script>new IntersectionObserver((entries, observer) => {"
                             "  for (const entry of entries) if (entry.isIntersecting) {"
                             "    const e = entry.target; observer.disconnect(); ") +
                     c.on_sight + " }}).observe(document.getElementById('late'));</script>"));
        BrowserWindow window;
        WebKitBrowser& browser = window.Browser();
        ASSERT_TRUE(window.Load(server.Url("/walk.html")));
        browser.SetVisible(false);
        sigc::connection busy;
        if (c.busy) {
            busy = Glib::signal_timeout().connect(
                [] {
                    const auto until = Clock::now() + 250ms;
                    while (Clock::now() < until) {
                    }
                    return true;
                },
                260);
        }
        const auto start = Clock::now();
        RunTask(browser.LoadDeferredContent(10s));
        const int took = Elapsed(start);
        busy.disconnect();
        EXPECT_LT(took, 10000);
        EXPECT_EQ(server.RequestCount("/late.svg"), 1);
        Surface into(800, 10000);
        ASSERT_TRUE(RunTask(browser.DrawDocument(into)).Drawn());
        EXPECT_EQ(ColourName(PixelAt(into, 100, 9800)), ColourName(kGreen));
    }
}

// Also on a page that has stood a while, where no rendering update is waited for first.
TEST(WebKitBrowserTest, LoadingDeferredContentWaitsForWebFonts) {
    for (const auto stood : {200ms, 1500ms}) {
        SCOPED_TRACE(stood.count());
        HttpServer server;
        HttpServer::Response font;
        font.body = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        ASSERT_FALSE(font.body.empty()) << "fonts-dejavu-core is needed";
        font.content_type = "font/ttf";
        font.delay = stood + 1500ms;
        server.Serve("/late.ttf", font);
        // The text that uses the font appears after the page has loaded, so the load does not
        // wait for it.
        server.Serve("/font.html",
                     Page("Font",
                          "<style>@font-face{font-family:Late;src:url(/late.ttf)}"
                          "#text{font:40px Late}</style>",
                          "<p id=\"text\"></p><script>addEventListener('load', () => setTimeout("
                          "() => { document.getElementById('text').textContent = 'Late text'; },"
                          " 0))</script>"));
        BrowserWindow window;
        ASSERT_TRUE(window.Load(server.Url("/font.html")));
        RunFor(stood);
        ASSERT_EQ(window.Evaluate("document.fonts.check('40px Late') ? 'yes' : 'no'"), "no");

        const auto start = Clock::now();
        const MissingContent missing = RunTask(window.Browser().LoadDeferredContent(10s));
        const int took = Elapsed(start);
        EXPECT_FALSE(missing.fonts);
        EXPECT_EQ(window.Evaluate("document.fonts.check('40px Late') ? 'yes' : 'no'"), "yes");
        EXPECT_LT(took, 10000);
        EXPECT_EQ(server.RequestCount("/late.ttf"), 1);
    }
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
        RunTask(window.Browser().LoadDeferredContent(10s));
        const std::string deepest = window.Evaluate("String(deepest)").value_or("none");
        EXPECT_EQ(deepest != "0", c.walked) << deepest;
        EXPECT_EQ(window.Evaluate("String(scrollY)"), "0");
    }
}

// Whether the page in `window` gets a rendering update within 20 s.
bool SawARenderingUpdate(BrowserWindow& window) {
    window.Evaluate("requestAnimationFrame(() => { window.testFrameSeen = 'yes'; }); 0");
    return RunUntil([&window] {
        return window.Evaluate("String(window.testFrameSeen)").value_or("") == "yes";
    });
}

// Whatever the page does, the wait ends within its bound, back at the page's top.
TEST(WebKitBrowserTest, LoadingDeferredContentEndsWithinItsBoundOnAStallingPage) {
    struct Case {
        const char* name;
        const char* script;
        bool back_at_top;  // a page that never gives its thread back cannot be scrolled
        bool started_by_the_walk = false;
    };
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
        // Started while the engine's loads are followed, as well as in the document: each
        // counted once.
        {"stalled image and stalled font started during the walk",
         "const end = document.createElement('div');"
         "end.style.cssText = 'position:absolute;top:29000px;height:10px';"
         "document.body.appendChild(end);"
         "new IntersectionObserver((entries, observer) => {"
         "  if (!entries.some((e) => e.isIntersecting)) return;"
         "  observer.disconnect();"
         "  const image = new Image(); image.src = '/never.svg'; document.body.appendChild(image);"
         "  document.body.style.fontFamily = 'Never';"
         "}).observe(end);",
         true, true},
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
        // On screen before the bound starts, as a page a reader sees has been: the engine's
        // first frames can take seconds where the renderer has never compiled its shaders.
        ASSERT_TRUE(SawARenderingUpdate(window));
        const auto start = Clock::now();
        const MissingContent missing = RunTask(window.Browser().LoadDeferredContent(2000ms));
        const int took = Elapsed(start);
        // The bound, with 1.5 s of room for a busy two-core machine, where the main loop and
        // the engine's answer come late; a stalled wait would take far longer.
        EXPECT_LE(took, 2000 + 1500);
        // Something is always told missing: what never arrived, or (a frozen page, or one that
        // answers only after the bound on a busy machine) that the page could not say.
        EXPECT_TRUE(missing.Any());
        if (!c.back_at_top) {
            EXPECT_TRUE(missing.unknown);
        }
        // A walk that did not reach the bottom in time (frames that come slowly) says so; what
        // only the bottom starts is then not known.
        const bool started = !c.started_by_the_walk || !missing.unwalked;
        if (!missing.unknown && started) {
            EXPECT_EQ(missing.images, 1);
            EXPECT_EQ(missing.frames, 0);
            EXPECT_TRUE(missing.fonts);
        }
        if (c.back_at_top) {
            if (started) {
                EXPECT_EQ(server.RequestCount("/never.svg"), 1);
                EXPECT_EQ(server.RequestCount("/never.ttf"), 1);
            }
            EXPECT_EQ(window.Evaluate("String(scrollY)"), "0");
        }
        // A frozen web process would hold up every later call to the engine's data manager.
        webkit_web_view_terminate_web_process(window.View());
    }
}

// Where the engine's first frames come late (a machine whose software renderer has never
// compiled its shaders takes seconds), a short bound can pass before the page has been seen
// down to its bottom: its observers have not started what they load there, and the answer
// says that it cannot tell, never that nothing is missing.
TEST(WebKitBrowserTest, APageNotSeenThroughItsHeightIsNotCalledComplete) {
    // The engine's processes read it as they start, after this.
    ASSERT_EQ(setenv("MESA_SHADER_CACHE_DISABLE", "true", 1), 0);
    HttpServer server;
    HttpServer::Response never;
    never.stall = true;
    server.Serve("/never.svg", never);
    server.Serve("/observed.html",
                 Page("Observed", "",
                      "<div style=\"height:30000px\">text</div><div id=end>end</div><script>"
                      "new IntersectionObserver((entries) => {"
                      "  if (!entries.some((e) => e.isIntersecting)) return;"
                      "  const image = new Image(); image.src = '/never.svg';"
                      "  document.body.appendChild(image);"
                      "}).observe(document.getElementById('end'));</script>"));
    for (const auto bound : {300ms, 2000ms}) {
        SCOPED_TRACE(bound.count());
        BrowserWindow window;
        ASSERT_TRUE(window.Load(server.Url("/observed.html")));
        const int requests_before = server.RequestCount("/never.svg");
        const MissingContent missing = RunTask(window.Browser().LoadDeferredContent(bound));
        EXPECT_TRUE(missing.Any());
        // Either the walk reached the bottom and the picture it started is missing, or the
        // answer says the page was not seen there.
        if (server.RequestCount("/never.svg") > requests_before) {
            EXPECT_TRUE(missing.images == 1 || missing.unknown);
        } else {
            EXPECT_TRUE(missing.unwalked || missing.unknown);
        }
        webkit_web_view_terminate_web_process(window.View());
    }
    unsetenv("MESA_SHADER_CACHE_DISABLE");
}

}  // namespace
}  // namespace vistrel::testing
