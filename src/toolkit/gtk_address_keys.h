#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/window.h>

namespace vistrel {

// Ctrl+L and F6 put the focus in `address` with its whole text selected, as in every browser,
// wherever the focus is in `window`, the page included.
void FocusAddressOnKeys(Gtk::Window& window, Gtk::Entry& address);

// What those keys do: the focus in `address`, its whole text selected.
void FocusAddress(Gtk::Entry& address);

}  // namespace vistrel
