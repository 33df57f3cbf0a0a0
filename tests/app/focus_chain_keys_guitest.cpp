// The keyboard on the real window, each test on a display of its own: Tab in the designed order,
// the view no tab stop, Ctrl+L and F6 to the address.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/webkit_script.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/gui/x11_keys.h"
#include "support/task_runner.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::AppUnderTest;
using testing::PressKeys;
using testing::RunFor;
using testing::RunUntil;

class FocusGuiTest : public ::testing::Test {
protected:
    void SetUp() override { app.Start(); }

    // Design names of the controls that can hold the focus, and the view.
    std::vector<std::pair<std::string, const Control*>> Named() {
        Form1& f = app.form();
        return {{"TxtURL", &f.TxtURL},
                {"CboFileType", &f.CboFileType},
                {"CboJpegQuality", &f.CboJpegQuality},
                {"CmndSnapShot", &f.CmndSnapShot},
                {"TxtFolder", &f.TxtFolder},
                {"NavCmd", &f.NavCmd},
                {"BWidth", &f.BWidth},
                {"BHeight", &f.BHeight},
                {"Check1", &f.Check1},
                {"Check2", &f.Check2},
                {"WebBrowser1", &f.WebBrowser1}};
    }

    // The control holding the focus (the focus may be on a part of its widget).
    std::string Focused() {
        Gtk::Widget* focus = app.window().get_focus();
        if (focus == nullptr) return "nothing";
        for (const auto& [name, control] : Named()) {
            Gtk::Widget* widget = app.window().WidgetOf(*control);
            if (widget == focus || focus->is_ancestor(*widget)) return name;
        }
        return "another widget";
    }

    void Focus(const std::string& name) {
        for (const auto& [n, control] : Named()) {
            if (n == name) app.window().WidgetOf(*control)->grab_focus();
        }
        ASSERT_EQ(Focused(), name);
    }

    // Presses keys in the window as a person would and waits until they have done their work.
    bool PressUntil(const std::string& keys, const std::function<bool()>& done) {
        return PressKeys(app.window(), keys) && RunUntil(done, 3s);
    }
    bool PressUntilFocused(const std::string& keys, const std::string& control) {
        return PressUntil(keys, [&] { return Focused() == control; });
    }

    // From `chain`'s first control, Tab visits the rest in order and comes back round; Shift+Tab
    // the same backwards.
    void ExpectChain(const std::vector<std::string>& chain) {
        const std::size_t n = chain.size();
        for (const bool forward : {true, false}) {
            Focus(chain.front());
            for (std::size_t i = 1; i <= n; ++i) {
                const std::string& from = chain[forward ? i - 1 : (n - i + 1) % n];
                const std::string& to = chain[forward ? i % n : n - i];
                EXPECT_TRUE(PressUntilFocused(forward ? "Tab" : "shift+Tab", to))
                    << (forward ? "Tab" : "Shift+Tab") << " from " << from << " went to "
                    << Focused() << ", not " << to;
            }
        }
    }

    AppUnderTest app;
};

TEST_F(FocusGuiTest, TabFollowsTheDesignedOrderPassingOverDisabledControls) {
    // As the window starts: ".BMP" leaves the quality list disabled, the size boxes are
    // disabled while "Custom Img Size" is clear.
    ASSERT_FALSE(app.form().CboJpegQuality.Enabled());
    ASSERT_FALSE(app.form().BWidth.Enabled());
    ExpectChain(
        {"TxtURL", "CboFileType", "CmndSnapShot", "TxtFolder", "NavCmd", "Check1", "Check2"});

    // Every control enabled: the whole designed order.
    app.form().CboFileType.SetListIndex(1);
    app.form().Check2.SetValue(1);
    RunFor(100ms);
    ASSERT_TRUE(app.form().CboJpegQuality.Enabled());
    ASSERT_TRUE(app.form().BWidth.Enabled());
    ExpectChain({"TxtURL", "CboFileType", "CboJpegQuality", "CmndSnapShot", "TxtFolder", "NavCmd",
                 "BWidth", "BHeight", "Check1", "Check2"});

    // A disabled snapshot button (no folder) is passed over too.
    app.form().TxtFolder.SetText("");
    RunFor(100ms);
    ASSERT_FALSE(app.form().CmndSnapShot.Enabled());
    ExpectChain({"TxtURL", "CboFileType", "CboJpegQuality", "TxtFolder", "NavCmd", "BWidth",
                 "BHeight", "Check1", "Check2"});
}

TEST_F(FocusGuiTest, ViewIsNoTabStopAndLeadsBackToTheControls) {
    // Tab from the control before the view in screen order never lands in it.
    Focus("TxtFolder");
    EXPECT_TRUE(PressUntilFocused("Tab", "NavCmd")) << Focused();
    // Clicked into, the view has the focus; a page with nothing to focus gives it back at
    // once, to the first control with Tab, to the last with Shift+Tab.
    const std::string page =
        testing::WritePage(app.home(), "plain.html", "<!DOCTYPE html><title>Plain</title><p>x");
    ASSERT_TRUE(app.Load(page, "Plain"));
    Focus("WebBrowser1");
    EXPECT_TRUE(PressUntilFocused("Tab", "TxtURL")) << Focused();
    Focus("WebBrowser1");
    EXPECT_TRUE(PressUntilFocused("shift+Tab", "Check2")) << Focused();
}

TEST_F(FocusGuiTest, TabWalksThePageLinksThenReturnsToTheFirstControl) {
    const std::string links =
        "<!DOCTYPE html><title>Links</title><a id=a href=#a>a</a> <a id=b href=#b>b</a>";
    const std::string page = testing::WritePage(app.home(), "links.html", links);
    ASSERT_TRUE(app.Load(page, "Links"));
    Focus("WebBrowser1");
    auto* view = WEBKIT_WEB_VIEW(app.browser().Widget().gobj());
    const auto on_link = [&](const std::string& id) {
        return std::function<bool()>([view, id, this] {
            return Focused() == "WebBrowser1" &&
                   testing::RunTask(RunScript(view, "document.activeElement.id", nullptr, 5s))
                           .value == id;
        });
    };
    EXPECT_TRUE(PressUntil("Tab", on_link("a"))) << Focused();
    EXPECT_TRUE(PressUntil("Tab", on_link("b"))) << Focused();
    EXPECT_TRUE(PressUntil("Tab", [&] { return Focused() == "TxtURL"; })) << Focused();
    // Backwards from the last link, as after a click on it, in the page loaded afresh.
    const std::string again = testing::WritePage(app.home(), "again.html", links);
    ASSERT_TRUE(app.Load(again, "Links"));
    Focus("WebBrowser1");
    testing::RunTask(RunScript(view, "document.getElementById('b').focus()", nullptr, 5s));
    ASSERT_TRUE(RunUntil(on_link("b"), 2s)) << Focused();
    EXPECT_TRUE(PressUntil("shift+Tab", on_link("a"))) << Focused();
    EXPECT_TRUE(PressUntil("shift+Tab", [&] { return Focused() == "Check2"; })) << Focused();
}

TEST_F(FocusGuiTest, CtrlLAndF6SelectTheWholeAddress) {
    for (const std::string keys : {"ctrl+l", "F6"}) {
        SCOPED_TRACE(keys);
        app.form().TxtURL.SetText("http://example.invalid/page");
        Focus("WebBrowser1");
        Gtk::Entry& address = dynamic_cast<Gtk::Entry&>(*app.window().WidgetOf(app.form().TxtURL));
        address.select_region(0, 0);
        const auto selected_whole = [&] {
            int start = 0, end = 0;
            return Focused() == "TxtURL" && address.get_selection_bounds(start, end) &&
                   start == 0 && end == address.get_text_length();
        };
        EXPECT_TRUE(PressUntil(keys, selected_whole)) << "focus on " << Focused();
    }
}

}  // namespace
}  // namespace vistrel
