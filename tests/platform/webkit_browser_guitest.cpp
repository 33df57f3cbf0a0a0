// The browser layer over the real engine, on pages the tests write or serve from 127.0.0.1.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "platform/app_error.h"
#include "platform/surface.h"
#include "platform/webkit_browser.h"
#include "support/browser_window.h"
#include "support/gui_wait.h"
#include "support/http_server.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;

TEST(WebKitBrowserTest, ReadsScrollSizeAndTitleOfALocalPage) {
    PageFiles pages;
    const std::string path = pages.Write(
        "sized.html",
        "<!DOCTYPE html><html><head><title>Known size</title></head>"
        "<body style=\"margin:0\"><div style=\"width:1500px;height:2345px\"></div></body></html>");
    BrowserWindow window;
    ASSERT_TRUE(window.Load(path));
    const ScrollSize size = window.Browser().BodyScrollSize();
    EXPECT_EQ(size.width, 1500);
    EXPECT_EQ(size.height, 2345);
    EXPECT_EQ(window.Browser().LocationName(), "Known size");
}

}  // namespace
}  // namespace vistrel::testing
