// Dropping the engine's cached copy of an address.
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

// The title tells which version of the page is shown, and the server's request count tells whether
// the engine asked for it again or used its stored copy.
TEST(WebKitBrowserTest, DroppingTheCachedCopyServesAChangedPageFresh) {
    HttpServer server;
    auto serve = [&](const std::string& title) {
        HttpServer::Response response;
        response.body = Page(title, "", "<p>" + title);
        // An hour of freshness lets the engine reuse its copy without asking the server; otherwise
        // a repeat load could raise the request count by itself.
        response.headers = {{"Cache-Control", "max-age=3600"}};
        server.Serve("/cached.html", response);
    };
    server.Serve("/elsewhere.html", Page("Elsewhere", "", ""));
    const std::string address = server.Url("/cached.html");
    BrowserWindow window;
    serve("First");
    ASSERT_TRUE(window.Load(address));
    EXPECT_EQ(TitleOnceSettled(window, "First"), "First");

    // This changes only what the server would answer; the engine still holds the page titled
    // First.
    serve("Second");
    // Going elsewhere first makes the next load an ordinary visit, not a repeat of the page
    // already showing, which an engine may treat as a reload.
    ASSERT_TRUE(window.Load(server.Url("/elsewhere.html")));
    ASSERT_TRUE(window.Load(address));
    // Without dropping it, the engine shows its stored copy.
    EXPECT_EQ(TitleOnceSettled(window, "First"), "First");
    EXPECT_EQ(server.RequestCount("/cached.html"), 1);

    ASSERT_TRUE(window.Load(server.Url("/elsewhere.html")));
    RunTask(window.Browser().DropCachedCopy(address));
    ASSERT_TRUE(window.Load(address));
    EXPECT_EQ(TitleOnceSettled(window, "Second"), "Second");
    // One request from the first load, none from the second, one after the drop.
    EXPECT_EQ(server.RequestCount("/cached.html"), 2);

    // An address with nothing stored is no error.
    EXPECT_NO_THROW(RunTask(window.Browser().DropCachedCopy("127.0.0.2:9/nothing.html")));
    EXPECT_NO_THROW(RunTask(window.Browser().DropCachedCopy("not an address")));
}

}  // namespace
}  // namespace vistrel::testing
