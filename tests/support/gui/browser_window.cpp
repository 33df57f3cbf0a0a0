/*
 * Shows the real browser view in a window of its own and lets tests load pages, run scripts and
 * read pixels. Signal handlers connected at construction count completions and collect status
 * texts; Load compares that count before and after navigating. The waits run the main loop, which
 * delivers those signals.
 */
#include "support/gui/browser_window.h"

#include <glib.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>

#include "engine/webkit_script.h"
#include "support/gui/gui_wait.h"
#include "support/gui/x11_keys.h"
#include "support/task_runner.h"

namespace vistrel::testing {

std::string PageFiles::Write(const std::string& name, const std::string& content) {
    const std::string path = folder_.File(name);
    // Lets `name` contain subfolders, as in "frames/left.html".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, content);
    return path;
}

std::string PageFiles::Uri(const std::string& name) const {
    // The conversion gives null for a path that is not absolute, which becomes an empty string
    // here.
    const GCharPtr uri(g_filename_to_uri(Path(name).c_str(), nullptr, nullptr));
    return uri != nullptr ? uri.get() : "";
}

BrowserWindow::BrowserWindow(int width, int height) {
    window_.set_default_size(width, height);
    window_.set_child(layout_);
    layout_.Place(browser_.Widget(), browser_,
                  AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
    browser_.Move(0, 0, static_cast<float>(width), static_cast<float>(height));
    browser_.signal_document_complete.connect([this] { ++completions_; });
    browser_.signal_status_text_change.connect(
        [this](const std::string& text) { status_texts_.push_back(text); });
    window_.present();
    // Returns once the view is mapped and the layout has a width, so tests do not start on a
    // window without a size; it waits 10 s at most.
    RunUntil([this] { return browser_.Widget().get_mapped() && layout_.get_width() > 0; },
             std::chrono::seconds(10));
}

BrowserWindow::~BrowserWindow() {
    // Members are destroyed in reverse order, the layout before the window, so the window lets go
    // of it first.
    window_.unset_child();
    window_.destroy();
}

WebKitWebView* BrowserWindow::View() { return WEBKIT_WEB_VIEW(browser_.Widget().gobj()); }

bool BrowserWindow::Load(const std::string& address, std::chrono::milliseconds limit) {
    const int before = completions_;
    browser_.Navigate(address);
    return RunUntil([&] { return completions_ > before && !webkit_web_view_is_loading(View()); },
                    limit);
}

unsigned long BrowserWindow::X11WindowId() { return X11WindowIdOf(window_); }

std::optional<std::string> BrowserWindow::Evaluate(const std::string& script) {
    return RunTask(RunScript(View(), script, nullptr, std::chrono::seconds(5))).value;
}

std::uint32_t PixelAt(const Surface& surface, int x, int y) {
    // Copying the four bytes avoids reading them through a pointer of another type.
    std::uint32_t argb = 0;
    std::memcpy(&argb, surface.Row(y) + static_cast<std::size_t>(x) * Surface::kBytesPerPixel,
                sizeof argb);
    return argb;
}

std::string ColourName(std::uint32_t argb) {
    // The mask drops the alpha: 0xFFFF0000 gives "#ff0000".
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFFu);
    return text;
}

}  // namespace vistrel::testing
