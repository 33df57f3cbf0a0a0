// The window's own keys on the real window, each test on a display of its own: Ctrl+S takes the
// snapshot as the button does and only while it is enabled, Ctrl+W and Ctrl+Q close the window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/gui/x11_keys.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppUnderTest;
using testing::FolderEntries;
using testing::PressKeys;
using testing::RunFor;
using testing::RunUntil;

TEST(WindowKeysGuiTest, CtrlSWritesThePictureFromThePageAndNothingWhileTheButtonIsDisabled) {
    AppUnderTest app;
    app.Start();
    const std::string page = testing::WritePage(
        app.home(), "keys.html",
        "<!DOCTYPE html><title>Keyed</title><body style='margin:0;background:#00f'>"
        "<div style='height:1500px'></div>");
    ASSERT_TRUE(app.Load(page, "Keyed"));
    const std::string picture = app.UserFolder() + "/Keyed.BMP";

    // Pressed while the page has the focus, which would keep Ctrl+S for itself.
    app.window().WidgetOf(app.form().WebBrowser1)->grab_focus();
    ASSERT_TRUE(PressKeys(app.window(), "ctrl+s"));
    ASSERT_TRUE(RunUntil([&] { return fs::exists(picture) && !app.form().Capturing(); }, 30s));
    EXPECT_EQ(app.form().Label2.Caption(), "Ready !!!");
    std::string error;
    const auto decoded = testing::DecodePicture(picture, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->height, 1500);
    const std::uint8_t* pixel = decoded->Pixel(10, 1400);
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{0, 0, 255}));
    EXPECT_TRUE(app.messages.empty());

    // No address: the button is disabled, and so is its key.
    const std::vector<std::string> before = FolderEntries(app.UserFolder());
    app.form().TxtURL.SetText("");
    ASSERT_FALSE(app.form().CmndSnapShot.Enabled());
    app.form().Label2.SetCaption("untouched");
    ASSERT_TRUE(PressKeys(app.window(), "ctrl+s"));
    RunFor(1500ms);
    EXPECT_EQ(FolderEntries(app.UserFolder()), before);
    EXPECT_EQ(app.form().Label2.Caption(), "untouched");
    EXPECT_TRUE(app.messages.empty());
}

TEST(WindowKeysGuiTest, CtrlWAndCtrlQCloseTheWindow) {
    for (const std::string keys : {"ctrl+w", "ctrl+q"}) {
        SCOPED_TRACE(keys);
        AppUnderTest app;
        app.Start();
        ASSERT_TRUE(app.window().get_visible());
        ASSERT_TRUE(PressKeys(app.window(), keys));
        EXPECT_TRUE(RunUntil(
            [&] { return !GTK_IS_WINDOW(app.window().gobj()) || !app.window().get_visible(); },
            5s));
    }
}

TEST(WindowKeysGuiTest, WhileAMessageBoxIsOpenCtrlSDoesNothingAndCtrlWClosesBoth) {
    AppUnderTest app(true);
    app.Start();
    app.form().TxtFolder.SetText(app.home().Path().string() + "/gone");
    int boxes_seen = 0;
    app.SnapshotAnsweringMessageBox([&](Gtk::MessageDialog& box) {
        // The window still takes keys, as the box is not modal; a second press of the button
        // would clear the status line and show a second box inside this one.
        app.form().Label2.SetCaption("untouched");
        ASSERT_TRUE(PressKeys(app.window(), "ctrl+s"));
        RunFor(1000ms);
        EXPECT_EQ(app.form().Label2.Caption(), "untouched");
        EXPECT_EQ(app.window().OpenMessageBox(), &box);
        ++boxes_seen;
        ASSERT_TRUE(PressKeys(app.window(), "ctrl+w"));
    });
    EXPECT_EQ(boxes_seen, 1);
    EXPECT_EQ(app.window().OpenMessageBox(), nullptr);
    EXPECT_TRUE(RunUntil(
        [&] { return !GTK_IS_WINDOW(app.window().gobj()) || !app.window().get_visible(); }, 5s));
}

}  // namespace
}  // namespace vistrel
