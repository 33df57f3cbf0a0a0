#include "support/gui/x11_keys.h"

#include <cstdlib>

// Last: X11's headers define macros that clash with C++ names.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace vistrel::testing {

unsigned long X11WindowIdOf(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return 0;
    // GTK 4.18 deprecates the X11 backend's calls and offers none in their place; xdotool needs
    // the window's id to send keys to that window alone.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gdk_x11_surface_get_xid(surface);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

bool PressKeys(Gtk::Window& window, const std::string& keys) {
    const unsigned long id = X11WindowIdOf(window);
    if (id == 0) return false;
    const std::string xid = std::to_string(id);
    const std::string command = "xdotool key --window " + xid + " " + keys;
    return std::system(command.c_str()) == 0;
}

bool AskToClose(Gtk::Window& window) {
    const unsigned long id = X11WindowIdOf(window);
    return id != 0 && AskToClose(id);
}

bool AskToClose(unsigned long id) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    // Deprecated as the call above, with nothing in its place.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Display* x = gdk_x11_display_get_xdisplay(display);
    G_GNUC_END_IGNORE_DEPRECATIONS
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, id, False, NoEventMask, &event) != 0;
    XFlush(x);
    return sent;
}

}  // namespace vistrel::testing
