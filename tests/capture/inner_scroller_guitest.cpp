// Pages whose content scrolls inside an element, drawn whole by the snapshot command (Custom Img
// Size clear) with the real window and engine; the pictures decoded by an independent decoder.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <chrono>
#include <string>

#include "platform/webkit_script.h"
#include "support/app_under_test.h"
#include "support/decoded_picture.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::AppUnderTest;
using testing::DecodedPicture;
using testing::DecodePicture;
using testing::TempDir;
using testing::WritePage;

constexpr std::uint32_t kHeader = 0xC03030, kNav = 0x3060C0, kBlockA = 0xE0E0E0, kBlockB = 0x80C080,
                        kEnd = 0x00C000, kWhite = 0xFFFFFF;

std::uint32_t Rgb(const DecodedPicture& p, int x, int y) {
    const std::uint8_t* px = p.Pixel(x, y);
    return (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
}

// Blocks of 1,000 px in two colours, then a 100 px end marker: 20,100 px.
std::string Content() {
    std::string html;
    for (int i = 0; i < 20; ++i) {
        html += std::string("<div style=\"height:1000px;background:") +
                (i % 2 ? "#80c080" : "#e0e0e0") + "\"></div>";
    }
    return html + "<div id=end style=\"height:100px;background:#00c000\"></div>";
}

std::string Page(const std::string& title, const std::string& style, const std::string& body) {
    return "<!doctype html><html><head><title>" + title + "</title><style>" + style +
           "</style></head><body>" + body + "</body></html>";
}

// A fixed header and side navigation, the content in `main`, which the page has scrolled.
std::string AppLayout(const std::string& extra_script = "") {
    return Page("App",
                "html,body{margin:0;background:#fff}"
                "header{position:fixed;top:0;left:0;right:0;height:60px;background:#c03030}"
                "nav{position:fixed;top:60px;left:0;width:200px;bottom:0;overflow:auto;"
                "background:#3060c0}"
                "main{margin:60px 0 0 200px;height:calc(100vh - 60px);overflow:auto}",
                "<script>" + extra_script +
                    "</script><header></header>"
                    "<nav><div style=\"height:3000px\"></div></nav><main id=main>" +
                    Content() + "</main><script>main.scrollTop = 1234</script>");
}

class InnerScrollerGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.Start();
        app.form().Check1.SetValue(1);
    }

    // Runs `script` in the page's own world; its value as text.
    std::string Evaluate(const std::string& script) {
        auto* view = WEBKIT_WEB_VIEW(app.browser().Widget().gobj());
        const ScriptAnswer answer = RunScript(view, script, nullptr, 5s);
        return answer.value.value_or("(none)");
    }

    // Every inline style and scroll position in the page, and the document's height.
    std::string PageState() {
        return Evaluate(
            "JSON.stringify([[...document.querySelectorAll('*')].map(e => [e.tagName, "
            "e.getAttribute('style'), e.scrollTop, e.scrollLeft]), "
            "document.documentElement.scrollHeight, innerHeight, scrollY])");
    }

    std::optional<DecodedPicture> SnapshotOf(const std::string& name, const std::string& html,
                                             const std::string& title) {
        if (!app.Load(WritePage(pages, name, html), title)) return std::nullopt;
        state_before = PageState();
        app.Snapshot();
        if (!app.messages.empty()) return std::nullopt;
        return DecodePicture(app.UserFolder() + "/" + title + ".BMP");
    }

    TempDir pages;
    AppUnderTest app;
    std::string state_before;
};

TEST_F(InnerScrollerGuiTest, AnAppLayoutIsDrawnWithItsWholeContent) {
    const auto picture = SnapshotOf("app.html", AppLayout(), "App");
    ASSERT_TRUE(picture) << (app.messages.empty() ? "" : app.messages[0].text);
    const int view_height = static_cast<int>(app.browser().Height());
    // The size boxes show the picture drawn.
    EXPECT_EQ(app.form().BHeight.Text(), std::to_string(60 + 20100));
    ASSERT_EQ(picture->height, 60 + 20100);
    // The header once, at the top; the navigation at its first screen's place and size.
    EXPECT_EQ(Rgb(*picture, 400, 30), kHeader);
    EXPECT_EQ(Rgb(*picture, 100, 300), kNav);
    EXPECT_EQ(Rgb(*picture, 100, view_height - 5), kNav);
    EXPECT_EQ(Rgb(*picture, 100, view_height + 50), kWhite);
    // The content from its top (not where the page had scrolled it) to its end.
    EXPECT_EQ(Rgb(*picture, 400, 60 + 10), kBlockA);
    EXPECT_EQ(Rgb(*picture, 400, 60 + 1500), kBlockB);
    EXPECT_EQ(Rgb(*picture, 400, 60 + 19500), kBlockB);
    EXPECT_EQ(Rgb(*picture, 400, 60 + 20050), kEnd);
    EXPECT_EQ(Rgb(*picture, 400, picture->height - 1), kEnd);
    // The page looks as before: every style and scroll position as it was.
    EXPECT_EQ(PageState(), state_before);
    EXPECT_EQ(Evaluate("String(main.scrollTop)"), "1234");
}

TEST_F(InnerScrollerGuiTest, ABodyOfOneViewWithAnInnerScrollerIsDrawnWhole) {
    const std::string html =
        Page("Body",
             "html,body{margin:0;background:#fff}"
             "body{height:100vh;overflow:hidden;display:flex;flex-direction:column}"
             "header{height:50px;flex:none;background:#c03030}"
             "#inner{flex:1;min-height:0;overflow-y:auto}",
             "<header></header><div id=inner>" + Content() + "</div>");
    const auto picture = SnapshotOf("body.html", html, "Body");
    ASSERT_TRUE(picture) << (app.messages.empty() ? "" : app.messages[0].text);
    ASSERT_EQ(picture->height, 50 + 20100);
    EXPECT_EQ(Rgb(*picture, 400, 25), kHeader);
    EXPECT_EQ(Rgb(*picture, 400, 50 + 1500), kBlockB);
    EXPECT_EQ(Rgb(*picture, 400, picture->height - 50), kEnd);
    EXPECT_EQ(PageState(), state_before);
}

// The document scrolls: nothing is grown, the sidebar and the code block keep their scrolling.
TEST_F(InnerScrollerGuiTest, AnOrdinaryLongPageIsDrawnAsItStands) {
    const std::string html = Page(
        "Ordinary",
        "html,body{margin:0;background:#fff}"
        "aside{position:fixed;left:0;top:0;width:150px;height:100vh;"
        "overflow:auto;background:#3060c0}"
        "main{margin-left:150px}"
        "pre{overflow:auto;width:300px;height:200px;margin:0;background:#c03030}",
        "<aside><div style=\"height:5000px\"></div></aside><main><pre>" + std::string(400, 'x') +
            "\n" + std::string(100, '\n') + "</pre>" + Content() + "</main>");
    const auto picture = SnapshotOf("ordinary.html", html, "Ordinary");
    ASSERT_TRUE(picture) << (app.messages.empty() ? "" : app.messages[0].text);
    const int view_height = static_cast<int>(app.browser().Height());
    ASSERT_EQ(picture->height, 200 + 20100);
    // The code block keeps its 200 px box, the sidebar its first screen.
    EXPECT_EQ(Rgb(*picture, 300, 150), kHeader);
    EXPECT_EQ(Rgb(*picture, 300, 250), kBlockA);
    EXPECT_EQ(Rgb(*picture, 75, view_height - 5), kNav);
    EXPECT_EQ(Rgb(*picture, 75, view_height + 50), kWhite);
    EXPECT_EQ(Rgb(*picture, 400, picture->height - 50), kEnd);
    EXPECT_EQ(PageState(), state_before);
}

// The limits count the grown size, before anything is drawn, with the usual message.
TEST_F(InnerScrollerGuiTest, AScrollerGrownPastTheDrawingLimitIsRefused) {
    const std::string html = Page("Huge", "html,body{margin:0}main{height:100vh;overflow:auto}",
                                  "<main id=main><div style=\"height:800000px\"></div></main>");
    ASSERT_TRUE(app.Load(WritePage(pages, "huge.html", html), "Huge"));
    const std::string before = PageState();
    app.Snapshot();
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_NE(app.messages[0].text.find("too large to draw"), std::string::npos)
        << app.messages[0].text;
    EXPECT_NE(app.messages[0].text.find("2048 MiB"), std::string::npos) << app.messages[0].text;
    EXPECT_EQ(app.form().BHeight.Text(), "800000");
    for (const std::string& entry : testing::FolderEntries(app.UserFolder())) {
        EXPECT_EQ(entry.rfind("Huge", 0), std::string::npos) << entry;
    }
    EXPECT_EQ(PageState(), before);
}

// The page's scripts change what a script of the page's world would read; ours reads the truth.
TEST_F(InnerScrollerGuiTest, PageScriptsCannotMisleadOrStopTheGrowth) {
    const std::string hostile =
        "Object.defineProperty(Element.prototype, 'scrollHeight', {get() { throw 1; }});"
        "Element.prototype.getBoundingClientRect = () => { throw 2; };"
        "window.getComputedStyle = () => { for (;;) {} };";
    const auto picture = SnapshotOf("hostile.html", AppLayout(hostile), "App");
    ASSERT_TRUE(picture) << (app.messages.empty() ? "" : app.messages[0].text);
    ASSERT_EQ(picture->height, 60 + 20100);
    EXPECT_EQ(Rgb(*picture, 400, picture->height - 50), kEnd);
}

// A fixed element sized by the viewport keeps its first screen's size, as well as its place,
// also where the absolute element's 100% would be that of a positioned ancestor's.
TEST_F(InnerScrollerGuiTest, AFixedFullHeightElementKeepsItsFirstScreensSize) {
    const std::string html =
        Page("Handle",
             "html,body{margin:0;background:#fff}"
             "#grip{position:fixed;top:0;left:300px;width:20px;height:100%;"
             "background:linear-gradient(#fff 0 45%,#c03030 45% 55%,#fff 55%)}",
             "<div style=\"position:relative\"><div id=grip></div>" + Content() + "</div>");
    const auto picture = SnapshotOf("handle.html", html, "Handle");
    ASSERT_TRUE(picture) << (app.messages.empty() ? "" : app.messages[0].text);
    const int view_height = static_cast<int>(app.browser().Height());
    ASSERT_EQ(picture->height, 20100);
    // The grip in the middle of the first screen, not of the document.
    EXPECT_EQ(Rgb(*picture, 310, view_height / 2), kHeader);
    EXPECT_EQ(Rgb(*picture, 310, 10050), kBlockA);
    EXPECT_EQ(Rgb(*picture, 310, view_height + 20), kBlockA);
    EXPECT_EQ(PageState(), state_before);
}

}  // namespace
}  // namespace vistrel
