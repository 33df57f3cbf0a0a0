#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "support/home_folder.h"
#include "support/temp_dir.h"

namespace vistrel::testing {

// The real program's window on the virtual display, started in a home folder of its own, with
// its message boxes recorded instead of waiting for a person.
class AppUnderTest {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
    };

    // With `real_message_boxes` the window shows its message boxes, for tests that answer
    // them; else they are recorded in `messages`.
    explicit AppUnderTest(bool real_message_boxes = false);
    ~AppUnderTest();

    // Runs start-up and waits for the start page to complete.
    void Start();
    // Types the address, presses Enter and waits until the page with `title` has completed and
    // the size boxes show its size.
    bool Load(const std::string& address, const std::string& title,
              std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Presses the snapshot button; returns when the command has ended (the main loop runs
    // meanwhile).
    void Snapshot();
    // For a window with real message boxes: presses the snapshot button and runs `while_shown`
    // once a message box is on screen. A box still open 10 s later is answered, so a failing
    // test cannot hang. Returns the box's text; empty when none was shown.
    std::string SnapshotAnsweringMessageBox(
        const std::function<void(Gtk::MessageDialog& box)>& while_shown);
    // Ticks "Custom Img Size", types the size into the size boxes and takes a snapshot.
    void SnapshotAtSize(const std::string& width, const std::string& height);

    // Whether the window is closed as its user sees it: destroyed (gtkmm 4.8) or hidden for good
    // (gtkmm 4.18 keeps the window of a living C++ object, and its destroy signal, until then).
    bool WindowClosed();

    MainWindow& window() { return *window_; }
    Form1& form() { return window_->form(); }
    WebKitBrowser& browser() { return window_->browser(); }
    const TempDir& home() const { return home_; }
    std::string UserFolder() const { return home_.Path().string() + "/Vistrel"; }

    std::vector<Message> messages;
    int completions = 0;

private:
    TempDir home_;
    HomeFolder home_env_;
    std::unique_ptr<MainWindow> window_;
};

// Writes `html` into `folder` as `name` and returns its path.
std::string WritePage(const TempDir& folder, const std::string& name, const std::string& html);

}  // namespace vistrel::testing
