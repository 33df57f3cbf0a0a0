// The snapshot button on pages that misbehave, with the real window and engine: a page that
// never yields, page dialogs, a page that prints, a web process that dies at idle.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/web_processes.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppUnderTest;
using testing::DecodePicture;
using testing::RunFor;
using testing::RunUntil;
using testing::TempDir;
using testing::WritePage;
using Clock = std::chrono::steady_clock;

int Elapsed(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string Page(const std::string& title, const std::string& body) {
    return "<!doctype html><html><head><meta charset=utf-8><title>" + title +
           "</title><style>html,body{margin:0;background:#fff}</style></head><body>" + body +
           "</body></html>";
}

std::uint32_t Rgb(const testing::DecodedPicture& p, int x, int y) {
    const std::uint8_t* px = p.Pixel(x, y);
    return (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The dialogs shown now: windows that belong to another window, and the engine's dialog in the
// view.
int OpenDialogs(AppUnderTest& app) {
    int open = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_transient_for(window) != nullptr &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            ++open;
        }
    }
    g_list_free(toplevels);
    for (GtkWidget* child = gtk_widget_get_first_child(app.browser().Widget().gobj());
         child != nullptr; child = gtk_widget_get_next_sibling(child)) {
        if (std::strcmp(G_OBJECT_TYPE_NAME(child), "WebKitScriptDialogImpl") == 0) ++open;
    }
    return open;
}

// A page stuck in a script: the snapshot ends within its bound (the deferred-content wait, 10 s)
// and says the page is not responding; the next address then loads at once.
TEST(HostilePagesGuiTest, APageThatNeverYieldsFailsInTimeAndTheNextAddressLoads) {
    for (const bool custom_size : {false, true}) {
        SCOPED_TRACE(custom_size ? "custom size" : "page size");
        TempDir pages;
        const std::string hung =
            WritePage(pages, "hung.html",
                      Page("Hung",
                           "<p>busy<script>addEventListener('load', () => setTimeout(() => {"
                           " while (true) {} }, 1500));</script>"));
        const std::string other =
            WritePage(pages, "other.html", Page("Other", "<div style='height:900px'>other</div>"));
        AppUnderTest app;
        app.Start();
        ASSERT_TRUE(app.Load(hung, "Hung"));
        RunFor(2000ms);

        const auto start = Clock::now();
        if (custom_size) {
            app.SnapshotAtSize("900", "700");
        } else {
            app.Snapshot();
        }
        const int took = Elapsed(start);
        ASSERT_EQ(app.messages.size(), 1u);
        EXPECT_TRUE(Contains(app.messages[0].text, "not responding")) << app.messages[0].text;
        EXPECT_LT(took, 10000 + 3000);
        EXPECT_FALSE(fs::exists(app.UserFolder() + "/Hung.BMP"));

        const auto load_start = Clock::now();
        ASSERT_TRUE(app.Load(other, "Other", 10s));
        EXPECT_LT(Elapsed(load_start), 10000);
        app.form().Check2.SetValue(0);
        app.Snapshot();
        EXPECT_EQ(app.messages.size(), 1u) << app.messages.back().text;
        EXPECT_TRUE(fs::exists(app.UserFolder() + "/Other.BMP"));
    }
}

// Dialogs a resize handler raises while a snapshot at a custom size holds the view are answered
// as by a browser that cannot ask; the page goes on and the picture is written. The page paints
// itself green when the answer is the one expected, red otherwise.
TEST(HostilePagesGuiTest, DialogsDuringASnapshotAreAnsweredAndThePictureWritten) {
    struct Case {
        const char* name;
        const char* on_resize;  // sets `ok`
    };
    const Case cases[] = {
        {"alert", "ok = alert('Hello') === undefined;"},
        {"confirm", "ok = confirm('Sure?') === false;"},
        {"prompt", "ok = prompt('Name?', 'Bob') === null;"},
        // The page tries to leave; asked whether to, the answer is to stay.
        {"beforeunload",
         "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'x'; });"
         "location.href = 'elsewhere.html'; ok = true;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir pages;
        WritePage(pages, "elsewhere.html", Page("Elsewhere", "<p>elsewhere"));
        const std::string page = WritePage(
            pages, "dialogs.html",
            Page("Dialogs", std::string("<div id=box style='position:absolute;inset:0'></div>"
                                        "<script>addEventListener('resize', () => {"
                                        " if (innerWidth !== 900) return; let ok = false; ") +
                                c.on_resize +
                                " document.getElementById('box').style.background ="
                                " ok ? '#00ff00' : '#ff0000'; });</script>"));
        AppUnderTest app;
        app.Start();
        ASSERT_TRUE(app.Load(page, "Dialogs"));
        app.SnapshotAtSize("900", "700");
        ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
        const auto picture = DecodePicture(app.UserFolder() + "/Dialogs.BMP");
        ASSERT_TRUE(picture) << "no picture";
        EXPECT_EQ(Rgb(*picture, 450, 350), 0x00FF00u);
        EXPECT_EQ(app.browser().LocationName(), "Dialogs");
        EXPECT_EQ(OpenDialogs(app), 0);
    }
}

// A dialog the page shows in the view before the button is pressed: the snapshot fails at once
// with a message that names it, and the question stays for the user to answer.
TEST(HostilePagesGuiTest, ADialogOpenWhenTheButtonIsPressedIsNamed) {
    for (const bool custom_size : {false, true}) {
        SCOPED_TRACE(custom_size ? "custom size" : "page size");
        TempDir pages;
        const std::string page =
            WritePage(pages, "asking.html",
                      Page("Asking",
                           "<p>page<script>addEventListener('load', () => setTimeout(() =>"
                           " confirm('Keep going?'), 100));</script>"));
        AppUnderTest app;
        app.Start();
        ASSERT_TRUE(app.Load(page, "Asking"));
        ASSERT_TRUE(RunUntil([&] { return OpenDialogs(app) == 1; }, 5s));

        const auto start = Clock::now();
        if (custom_size) {
            app.SnapshotAtSize("900", "700");
        } else {
            app.Snapshot();
        }
        EXPECT_LT(Elapsed(start), 3000) << "the old failure came after 6.8 s";
        ASSERT_EQ(app.messages.size(), 1u);
        const std::string& text = app.messages[0].text;
        EXPECT_TRUE(Contains(text, "waiting for an answer to its question")) << text;
        EXPECT_TRUE(Contains(text, "Keep going?")) << text;
        EXPECT_FALSE(fs::exists(app.UserFolder() + "/Asking.BMP"));
        EXPECT_EQ(OpenDialogs(app), 1) << "the question is no longer there to answer";
    }
}

// mdBook's print pages call window.print() once loaded: no print dialog, the status line says
// why, and the page is captured.
TEST(HostilePagesGuiTest, APageThatPrintsOnLoadIsCapturedWithoutADialog) {
    TempDir pages;
    const std::string page =
        WritePage(pages, "print.html",
                  Page("Print",
                       "<div style='height:1500px;background:#0000ff'></div><script>"
                       "addEventListener('load', () => window.print());</script>"));
    AppUnderTest app;
    app.Start();
    ASSERT_TRUE(app.Load(page, "Print"));
    RunFor(500ms);
    EXPECT_TRUE(Contains(app.form().Label2.Caption(), "does not print"))
        << app.form().Label2.Caption();
    EXPECT_EQ(OpenDialogs(app), 0);
    app.Snapshot();
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto picture = DecodePicture(app.UserFolder() + "/Print.BMP");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 1500);
    EXPECT_EQ(Rgb(*picture, 100, 1400), 0x0000FFu);
    EXPECT_EQ(OpenDialogs(app), 0);
}

// A web process killed while the window waits: the status line and our own page say the page
// stopped, a snapshot says so too, and Go loads the page again.
TEST(HostilePagesGuiTest, AWebProcessKilledAtIdleShowsOurPageAndGoReloadsIt) {
    TempDir pages;
    const std::string page =
        WritePage(pages, "victim.html",
                  Page("Victim", "<div style='height:1200px;background:#ff0000'></div>"));
    AppUnderTest app;
    app.Start();
    ASSERT_TRUE(app.Load(page, "Victim"));
    ASSERT_FALSE(testing::OurWebProcesses().empty());
    testing::KillOurWebProcesses();
    ASSERT_TRUE(RunUntil([&] { return app.browser().LocationName() == "Page stopped"; }, 10s));
    EXPECT_TRUE(Contains(app.form().Label2.Caption(), "The page stopped"))
        << app.form().Label2.Caption();

    app.Snapshot();
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_TRUE(Contains(app.messages[0].text, "the page stopped")) << app.messages[0].text;
    app.messages.clear();

    const int before = app.completions;
    app.form().NavCmd.Click();
    ASSERT_TRUE(RunUntil(
        [&] { return app.completions > before && app.browser().LocationName() == "Victim"; }, 10s));
    app.Snapshot();
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto picture = DecodePicture(app.UserFolder() + "/Victim.BMP");
    ASSERT_TRUE(picture);
    EXPECT_EQ(Rgb(*picture, 100, 1100), 0xFF0000u);
}

}  // namespace
}  // namespace vistrel
