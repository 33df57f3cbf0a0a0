// What the whole-document drawing changes in the page for its own purposes (fixed elements
// pinned, an inner scroller grown, lazy content made eager, the page walked through) must not
// change what it shows: its first screen is the view drawn as it stands, pixel for pixel, and
// the page looks as before afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/surface.h"
#include "engine/webkit_browser.h"
#include "support/first_screen_pages.h"
#include "support/gui/browser_window.h"
#include "support/gui/gui_wait.h"
#include "support/task_runner.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;

PixelReader Reader(const Surface& surface) {
    return [&surface](int x, int y) { return PixelAt(surface, x, y) & 0xFFFFFFu; };
}

TEST(FirstScreenGuiTest, TheWholeDocumentsFirstScreenIsTheViewAsItStands) {
    PageFiles files;
    for (const auto& [name, content] : FirstScreenPageFiles()) files.Write(name, content);
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    for (const FirstScreenPage& page : FirstScreenPages()) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(window.Load(files.Write(page.name + ".html", PageHtml(page))));
        // Lazy pictures in the view come after the load.
        EXPECT_TRUE(RunUntil(
            [&] {
                return window.Evaluate(
                           "String([...document.images].every((i) => i.complete || "
                           "i.getBoundingClientRect().top > innerHeight))") == "true";
            },
            5s));
        const std::string kStyles =
            "JSON.stringify([...document.querySelectorAll('*')].map((e) => "
            "e.getAttribute('style')))";
        const auto styles = window.Evaluate(kStyles);
        Surface view(800, 600);
        ASSERT_TRUE(RunTask(browser.DrawView(view)).Drawn());
        EXPECT_EQ(UnexpectedPixels(page.first_screen, Reader(view), 800, 600), "");

        RunTask(browser.LoadDeferredContent(10s));
        const ScrollSize size = RunTask(browser.BodyScrollSize());
        EXPECT_EQ(size.width, 800);
        if (page.document_height >= 0) {
            EXPECT_EQ(size.height, page.document_height > 0 ? page.document_height : 600);
        }
        Surface whole(size.width, size.height);
        ASSERT_TRUE(RunTask(browser.DrawDocument(whole)).Drawn());
        EXPECT_EQ(Differences(Reader(view), Reader(whole), std::min(800, size.width),
                              std::min(600, size.height)),
                  "");
        EXPECT_EQ(UnexpectedPixels(page.beyond, Reader(whole), size.width, size.height), "");

        // Put back as it was: the styles as the page left them, the view as before.
        EXPECT_EQ(window.Evaluate(kStyles), styles);
        Surface again(800, 600);
        ASSERT_TRUE(RunTask(browser.DrawView(again)).Drawn());
        EXPECT_EQ(Differences(Reader(view), Reader(again), 800, 600), "");
    }
}

}  // namespace
}  // namespace vistrel::testing
