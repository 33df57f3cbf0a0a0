#pragma once

#include <gtkmm/window.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/surface.h"
#include "engine/webkit_browser.h"
#include "support/temp_dir.h"
#include "toolkit/gtk_layout.h"

namespace vistrel::testing {

// Pages written into a temporary folder, removed at the end.
class PageFiles {
public:
    // Writes `content` as `name` and returns the file's absolute path.
    std::string Write(const std::string& name, const std::string& content);
    std::string Path(const std::string& name) const { return folder_.File(name); }
    // The file URI of `name`, as the engine reports the address of a loaded file.
    std::string Uri(const std::string& name) const;

private:
    TempDir folder_;
};

// A shown window whose client area is an AbsoluteLayout holding the real browser view, placed
// the way the main window places it (exact size, hidden by opacity), at (0, 0) with the
// window's size.
class BrowserWindow {
public:
    explicit BrowserWindow(int width = 800, int height = 600);
    ~BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    WebKitBrowser& Browser() { return browser_; }
    Gtk::Window& Window() { return window_; }
    // The engine's view, for what the layer does not offer (ending its web process, ...).
    WebKitWebView* View();

    // Navigates and runs the main loop until the page has completed (its own completion comes
    // after its frames'); false when it did not within `limit`.
    bool Load(const std::string& address,
              std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The X11 window of the shown window (for xdotool); 0 on another backend.
    unsigned long X11WindowId();

    // Runs `script` in the page's own world and gives its value as text (JSON for compound
    // values); empty when it failed or did not answer within 5 s.
    std::optional<std::string> Evaluate(const std::string& script);

    // Completions and status texts seen since the window was made.
    int Completions() const { return completions_; }
    const std::vector<std::string>& StatusTexts() const { return status_texts_; }

private:
    // Declared first, so that it outlives the layout that places its view.
    WebKitBrowser browser_;
    Gtk::Window window_;
    AbsoluteLayout layout_;
    int completions_ = 0;
    std::vector<std::string> status_texts_;
};

// The pixel at (x, y) as 0xAARRGGBB.
std::uint32_t PixelAt(const Surface& surface, int x, int y);

// "#rrggbb" for messages.
std::string ColourName(std::uint32_t argb);

}  // namespace vistrel::testing
