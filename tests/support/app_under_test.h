#pragma once

#include <chrono>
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

    AppUnderTest();
    ~AppUnderTest();

    // Runs start-up and waits for the start page to complete.
    void Start();
    // Types the address, presses Enter and waits until the page with `title` has completed.
    bool Load(const std::string& address, const std::string& title,
              std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Presses the snapshot button; returns when the command has ended.
    void Snapshot();
    // Ticks "Custom Img Size", types the size into the size boxes and takes a snapshot.
    void SnapshotAtSize(const std::string& width, const std::string& height);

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
