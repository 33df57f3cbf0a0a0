/*
 * Drives the main window through its own controls and turns its asynchronous page loads into
 * blocking calls. The constructor routes message boxes and document completions into public
 * members; Start and Load then run the main loop until the completion count, the title and a
 * filled height box together show a ready page.
 */
#include "support/app_under_test.h"

#include <gtest/gtest.h>

#include "base/keys.h"
#include "support/gui_wait.h"

namespace vistrel::testing {

AppUnderTest::AppUnderTest() : home_env_(home_.Path().string()) {
    window_ = std::make_unique<MainWindow>([this](const std::string& text, MessageIcon icon) {
        messages.push_back({text, icon});
    });
    window_->browser().signal_document_complete.connect([this] { ++completions; });
}

AppUnderTest::~AppUnderTest() {
    // The window goes first, while the home folder it ran in still exists.
    window_->close();
    window_.reset();
}

void AppUnderTest::Start() {
    form().Form_Load();
    const bool loaded = RunUntil([this] {
        return completions > 0 && browser().LocationName() == "Vistrel !! ... V 1.0.0" &&
               !form().BHeight.Text().empty();
    });
    // A failed assertion leaves Start only; the calling test runs on.
    ASSERT_TRUE(loaded) << "the start page did not load";
}

bool AppUnderTest::Load(const std::string& address, const std::string& title,
                        std::chrono::milliseconds limit) {
    // Counted before the key press, so an earlier page's completion cannot end the wait: after 2
    // completions it needs a third.
    const int before = completions;
    form().TxtURL.SetText(address);
    int enter = kEnterKey;
    form().TxtURL.signal_key_press.emit(enter);
    return RunUntil(
        [&] {
            return completions > before && browser().LocationName() == title &&
                   !form().BHeight.Text().empty();
        },
        limit);
}

void AppUnderTest::Snapshot() { form().CmndSnapShot.Click(); }

void AppUnderTest::SnapshotAtSize(const std::string& width, const std::string& height) {
    form().Check2.SetValue(1);
    form().BWidth.SetText(width);
    form().BHeight.SetText(height);
    Snapshot();
}

std::string WritePage(const TempDir& folder, const std::string& name, const std::string& html) {
    const std::string path = folder.File(name);
    WriteFileBytes(path, html);
    return path;
}

}  // namespace vistrel::testing
