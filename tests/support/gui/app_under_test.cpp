/*
 * Drives the program's real main window from a test by setting its boxes, pressing its keys and
 * buttons, and running the main loop until an effect shows. The constructor hooks the window's
 * completion signal to a counter, which the start-up and page waits read together with the page
 * title and the form's state. Start comes first, then pages are loaded and snapshots taken. The
 * snapshot variants all end in the plain Snapshot, which waits for the command to finish.
 */
#include "support/gui/app_under_test.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

#include "base/keys.h"
#include "support/gui/gui_wait.h"

namespace vistrel::testing {

AppUnderTest::AppUnderTest(bool real_message_boxes) : home_env_(home_.Path().string()) {
    MainWindow::MessageSink sink;
    if (!real_message_boxes) {
        sink = [this](const std::string& text, MessageIcon icon) {
            messages.push_back({text, icon});
        };
    }
    window_ = std::make_unique<MainWindow>(std::move(sink));
    window_->browser().signal_document_complete.connect([this] { ++completions; });
}

AppUnderTest::~AppUnderTest() {
    // A test may have closed the window already, which destroys it.
    if (GTK_IS_WINDOW(window_->gobj())) window_->close();
    window_.reset();
}

void AppUnderTest::Start() {
    form().Form_Load();
    const bool loaded = RunUntil([this] {
        return completions > 0 && browser().LocationName() == "Vistrel !! ... V 1.0.0" &&
               !form().ReadingDocument() && !form().BHeight.Text().empty();
    });
    ASSERT_TRUE(loaded) << "the start page did not load";
}

bool AppUnderTest::Load(const std::string& address, const std::string& title,
                        std::chrono::milliseconds limit) {
    // Taken before Enter is pressed, so completions of earlier pages cannot satisfy the wait: with
    // 2 so far, only a third counts.
    const int before = completions;
    form().TxtURL.SetText(address);
    int enter = kEnterKey;
    form().TxtURL.signal_key_press.emit(enter);
    return RunUntil(
        [&] {
            return completions > before && browser().LocationName() == title &&
                   !form().ReadingDocument() && !form().BHeight.Text().empty();
        },
        limit);
}

void AppUnderTest::Snapshot() {
    form().CmndSnapShot.Click();
    // The press returns at once; the command goes on while the window answers.
    EXPECT_TRUE(RunUntil([this] { return !form().SnapshotUnderWay(); }, std::chrono::minutes(5)))
        << "the snapshot did not end";
}

std::string AppUnderTest::SnapshotAnsweringMessageBox(
    const std::function<void(Gtk::MessageDialog& box)>& while_shown) {
    std::string text;
    bool shown = false;
    // Polls every 50 ms from inside the loop that Snapshot runs. A box that exists but is not yet
    // mapped keeps the poll going; after the first mapped one it returns false, which ends the
    // timer, so `while_shown` runs once at most.
    auto watch = Glib::signal_timeout().connect(
        [&] {
            Gtk::MessageDialog* box = window().OpenMessageBox();
            if (box == nullptr || !box->get_mapped()) return true;
            text = box->property_text().get_value().raw();
            shown = true;
            while_shown(*box);
            return false;
        },
        50);
    auto give_up = Glib::signal_timeout().connect(
        [&] {
            if (Gtk::MessageDialog* box = window().OpenMessageBox()) {
                ADD_FAILURE() << "the message box was still open";
                box->response(Gtk::ResponseType::OK);
            }
            return false;
        },
        10000);
    Snapshot();
    // Both callbacks refer to this function's locals, so neither may stay connected once it
    // returns.
    watch.disconnect();
    give_up.disconnect();
    EXPECT_TRUE(shown) << "no message box was shown";
    return text;
}

void AppUnderTest::SnapshotAtSize(const std::string& width, const std::string& height) {
    form().Check2.SetValue(1);
    form().BWidth.SetText(width);
    form().BHeight.SetText(height);
    Snapshot();
}

bool AppUnderTest::WindowClosed() {
    auto* window = window_->gobj();
    // The type check is false for a null pointer too, so visibility is asked only of a live
    // window.
    return !GTK_IS_WINDOW(window) || !gtk_widget_get_visible(GTK_WIDGET(window));
}

std::string WritePage(const TempDir& folder, const std::string& name, const std::string& html) {
    const std::string path = folder.File(name);
    WriteFileBytes(path, html);
    return path;
}

}  // namespace vistrel::testing
