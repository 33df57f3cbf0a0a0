/*
 * Finds the X11 window behind a GTK window and has the xdotool program send key presses to it.
 */
#include "support/x11_keys.h"

#include <cstdlib>

// Last: X11's headers define macros that clash with C++ names.
#include <gdk/x11/gdkx.h>

namespace vistrel::testing {

unsigned long X11WindowIdOf(Gtk::Window& window) {
    // There is no surface until the window is realized.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return 0;
    return gdk_x11_surface_get_xid(surface);
}

bool PressKeys(Gtk::Window& window, const std::string& keys) {
    const unsigned long id = X11WindowIdOf(window);
    if (id == 0) return false;
    const std::string xid = std::to_string(id);
    const std::string command = "xdotool key --window " + xid + " " + keys;
    // Zero means xdotool ran and succeeded, so a missing xdotool gives false.
    return std::system(command.c_str()) == 0;
}

}  // namespace vistrel::testing
