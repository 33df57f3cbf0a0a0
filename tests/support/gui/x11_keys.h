#pragma once

#include <gtkmm/window.h>

#include <string>

namespace vistrel::testing {

// The X11 window of a shown window; 0 on another backend.
unsigned long X11WindowIdOf(Gtk::Window& window);

// Presses `keys` (xdotool's names: "Tab", "shift+Tab", "ctrl+l") in `window`: the X server
// sends them to that window alone, so tests sharing the display, and whichever window has the
// input focus, play no part.
bool PressKeys(Gtk::Window& window, const std::string& keys);

// Asks `window` to close as a window manager does for its close button (WM_DELETE_WINDOW);
// false on another backend.
bool AskToClose(Gtk::Window& window);
// The same for the X11 window `id` of any program on the default display.
bool AskToClose(unsigned long id);

}  // namespace vistrel::testing
