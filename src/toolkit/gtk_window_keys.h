#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vistrel {

// A key of the window (in GTK's notation, "<Control>s") and what it does.
using WindowKeyAction = std::pair<std::string, std::function<void()>>;

// Makes `keys` work wherever the focus is in `window`, a focused page included: they are seen
// before the focused widget, which would otherwise take them (a page binds Ctrl+S itself).
void AddWindowKeys(Gtk::Window& window, const std::vector<WindowKeyAction>& keys);

}  // namespace vistrel
