// Pages whose content scrolls inside an element, drawn whole by the snapshot command (Custom Img
// Size clear) with the real window and engine; the pictures decoded by an independent decoder.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "engine/webkit_script.h"
#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/task_runner.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::AppUnderTest;
using testing::DecodedPicture;
using testing::DecodePicture;
using testing::HttpServer;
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
        const ScriptAnswer answer = testing::RunTask(RunScript(view, script, nullptr, 5s));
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

// Pages whose scrolling content the page itself draws late or takes back, each with the pixels
// that show its content. `height` is the whole content's; 0 where the page undoes the growth and
// only its view can be drawn, which must then be all content, never a blank beyond it.
struct ScrollerPage {
    std::string title;
    std::string html;
    int height;
    // (x, y, colour); y below 0 counts from the picture's bottom.
    std::vector<std::array<int, 3>> marks;
    // The page may undo the growth or not, as its timer falls: either outcome must hold.
    bool either = false;
};

constexpr int kDrawn = 0x33AA66, kPicture = 0x2060E0;

// Items that are drawn (marked done, or given their picture) only once they scroll into the
// scroller's view, the way a document viewer draws its pages.
std::string LazyItems(const std::string& title, const std::string& scroller_style, bool pictures) {
    std::string script =
        "const s = document.getElementById('s');"
        "for (let i = 0; i < 30; i++) { const d = document.createElement('div'); d.className = 'i';"
        "  d.textContent = 'item ' + i; s.appendChild(d); }"
        "function fill() { const top = s.getBoundingClientRect().top, bottom = top + "
        "s.clientHeight;"
        "  for (const d of s.children) { const r = d.getBoundingClientRect();"
        "    if (r.bottom > top && r.top < bottom && !d.classList.contains('done')) {";
    script += pictures ? "      d.classList.add('done'); const img = new Image();"
                         "      img.src = '/picture.svg?' + d.textContent.split(' ')[1];"
                         "      d.appendChild(img); } } }"
                       : "      d.classList.add('done'); } } }";
    script += "s.addEventListener('scroll', fill); fill();";
    return "<!doctype html><title>" + title +
           "</title><style>html,body{margin:0;height:100%;overflow:hidden}" + scroller_style +
           ".i{height:199px;border-bottom:1px solid #888;background:#ddd;position:relative}"
           ".i.done{background:#3a6}"
           ".i img{position:absolute;left:0;top:20px;width:100%;height:150px}"
           "</style><div id=s></div><script>" +
           script + "</script>";
}

// The app layout's content in a scroller whose style attribute the page watches and puts back:
// every time, or only the first time it finds it changed.
std::string Restoring(const std::string& title, bool every_time) {
    return Page(title, "html,body{margin:0;background:#fff}",
                "<main id=main style=\"height:100vh;overflow:auto\">" + Content() +
                    "</main><script>"
                    "const original = main.getAttribute('style');"
                    "const observer = new MutationObserver(() => {"
                    "  if (main.getAttribute('style') === original) return;"
                    "  main.setAttribute('style', original);" +
                    (every_time ? "" : "observer.disconnect();") +
                    "});"
                    "observer.observe(main, {attributes: true});</script>");
}

std::vector<ScrollerPage> ScrollerPages() {
    std::vector<std::array<int, 3>> items, pictures;
    for (int i = 0; i < 30; ++i) {
        items.push_back({600, i * 200 + 10, kDrawn});
        items.push_back({600, i * 200 + 190, kDrawn});
        pictures.push_back({600, i * 200 + 100, kPicture});
    }
    const std::vector<std::array<int, 3>> blocks = {{400, 10, static_cast<int>(kBlockA)},
                                                    {400, 1500, static_cast<int>(kBlockB)},
                                                    {400, 19500, static_cast<int>(kBlockB)},
                                                    {400, -50, static_cast<int>(kEnd)}};
    std::vector<std::array<int, 3>> below_header;
    for (const auto& mark : blocks) {
        below_header.push_back({mark[0], mark[1] < 0 ? mark[1] : mark[1] + 60, mark[2]});
    }
    // The header, and the content right below it: not moved by the positioned wrapper.
    below_header.push_back({400, 30, static_cast<int>(kHeader)});
    below_header.push_back({400, 61, static_cast<int>(kBlockA)});
    return {
        {"LazyInner", LazyItems("LazyInner", "#s{height:100%;overflow:auto}", false), 6000, items},
        {"LazyPictures", LazyItems("LazyPictures", "#s{height:100%;overflow:auto}", true), 6000,
         pictures},
        {"FixedScroller",
         Page("FixedScroller",
              "html,body{margin:0;background:#fff}"
              "#s{position:fixed;top:0;bottom:0;left:0;right:0;overflow:auto}",
              "<div id=s>" + Content() + "</div>"),
         20100, blocks},
        {"FixedBelowHeader",
         Page("FixedBelowHeader",
              "html,body{margin:0;background:#fff}"
              "header{position:fixed;top:0;left:0;right:0;height:60px;background:#c03030}"
              "#s{position:fixed;top:60px;bottom:0;left:0;width:100%;overflow-y:auto}",
              "<header></header><div style=\"position:relative;top:7px\"><div id=s>" + Content() +
                  "</div></div>"),
         60 + 20100, below_header},
        {"FixedWrapper",
         Page("FixedWrapper",
              "html,body{margin:0;background:#fff}"
              "#w{position:fixed;top:0;left:0;right:0}#s{height:100vh;overflow:auto}",
              "<div id=w><div id=s>" + Content() + "</div></div>"),
         20100, blocks},
        {"FixedLazy",
         LazyItems("FixedLazy", "#s{position:fixed;top:0;bottom:0;width:100%;overflow:auto}",
                   false),
         6000, items},
        {"RestoredOnce", Restoring("RestoredOnce", false), 20100, blocks},
        {"RestoredAlways",
         Restoring("RestoredAlways", true),
         0,
         {{400, 10, static_cast<int>(kBlockA)}, {400, -1, static_cast<int>(kBlockA)}}},
        {"Rerendered",
         Page("Rerendered", "html,body{margin:0;background:#fff}",
              "<div id=app></div><script>"
              "const render = () => { app.innerHTML = "
              "'<main style=\"height:100vh;overflow:auto\">" +
                  Content() +
                  "</main>'; };"
                  "render(); setInterval(render, 25);</script>"),
         20100, blocks, true},
    };
}

// The picture of `page`, whose note (empty for none) is `note`, when that is known.
void ExpectScrollerPicture(const ScrollerPage& page, const DecodedPicture& picture, int view_height,
                           const std::string* note) {
    SCOPED_TRACE(page.title);
    const bool cut = page.height == 0 || (page.either && picture.height < page.height);
    if (cut) {
        // The page as it stands: no taller than the view, content to its last row, and said.
        EXPECT_LE(picture.height, view_height);
        if (note) {
            EXPECT_NE(note->find("would not let its scrolling content be unrolled"),
                      std::string::npos)
                << *note;
        }
        EXPECT_EQ(Rgb(picture, 400, picture.height - 1), kBlockA);
        EXPECT_EQ(Rgb(picture, 400, 10), kBlockA);
        return;
    }
    if (note) {
        EXPECT_EQ(*note, "");
    }
    ASSERT_EQ(picture.height, page.height);
    for (const auto& [x, y, colour] : page.marks) {
        const int row = y < 0 ? picture.height + y : y;
        EXPECT_EQ(Rgb(picture, x, row), static_cast<std::uint32_t>(colour))
            << "at (" << x << ", " << row << ")";
    }
}

class ScrollerPagesGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpServer::Response picture;
        picture.content_type = "image/svg+xml";
        picture.body =
            "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' "
            "preserveAspectRatio='none'><rect width='10' height='10' fill='#2060e0'/></svg>";
        // Late enough to be waited for.
        picture.delay = 150ms;
        server.Serve("/picture.svg", picture);
        for (const ScrollerPage& page : pages) server.Serve("/" + page.title + ".html", page.html);
    }

    const std::vector<ScrollerPage> pages = ScrollerPages();
    HttpServer server;
};

TEST_F(ScrollerPagesGuiTest, TheWindowDrawsEachWithItsWholeContentOrAsItStands) {
    AppUnderTest app;
    app.Start();
    app.form().Check1.SetValue(1);
    for (const ScrollerPage& page : pages) {
        SCOPED_TRACE(page.title);
        ASSERT_TRUE(app.Load(server.Url("/" + page.title + ".html"), page.title));
        app.Snapshot();
        ASSERT_TRUE(app.messages.empty()) << app.messages[0].text;
        const auto picture = DecodePicture(app.UserFolder() + "/" + page.title + ".BMP");
        ASSERT_TRUE(picture);
        const int view_height = static_cast<int>(app.browser().Height());
        // The window's notice is a desktop notification, not read here; its words are the
        // batch's.
        ExpectScrollerPicture(page, *picture, view_height, nullptr);
        // Nothing the drawing set is left behind (the page's own styles carry no !important).
        auto* view = WEBKIT_WEB_VIEW(app.browser().Widget().gobj());
        const ScriptAnswer left = testing::RunTask(
            RunScript(view,
                      "String([...document.querySelectorAll('[style]')]"
                      ".filter(e => e.getAttribute('style').includes('important')).length)",
                      nullptr, 5s));
        EXPECT_EQ(left.value.value_or("(none)"), "0");
    }
}

TEST_F(ScrollerPagesGuiTest, TheBatchDrawsEachWithItsWholeContentOrSaysWhy) {
    TempDir home;
    std::vector<std::string> arguments = {"--capture"};
    for (const ScrollerPage& page : pages)
        arguments.push_back(server.Url("/" + page.title + ".html"));
    const testing::ProgramRun run =
        testing::RunVistrel(arguments, {{"HOME", home.Path().string()}}, 240s);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // "vistrel: ADDRESS: note", by address.
    std::map<std::string, std::string> notes;
    for (const ScrollerPage& page : pages) {
        const std::string address = server.Url("/" + page.title + ".html");
        const std::string start = "vistrel: " + address + ": ";
        for (const std::string& line : run.ErrLines()) {
            if (line.rfind(start, 0) == 0) notes[address] = line.substr(start.size());
        }
    }
    for (const ScrollerPage& page : pages) {
        std::string error;
        const auto picture =
            DecodePicture(home.Path().string() + "/Vistrel/" + page.title + ".PNG", &error);
        ASSERT_TRUE(picture) << page.title << ": " << error << "\n" << run.err;
        ExpectScrollerPicture(page, *picture, 800, &notes[server.Url("/" + page.title + ".html")]);
    }
}

}  // namespace
}  // namespace vistrel
