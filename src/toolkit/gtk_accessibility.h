#pragma once

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <string>

namespace vistrel {

// What a screen reader says for a control: its own name, for a control without a caption
// (a picture button's tooltip, the address box).
void NameForReaders(Gtk::Widget& control, const std::string& name);

// The keys that press a control, told to screen readers in ARIA's notation ("Control+S").
void KeysForReaders(Gtk::Widget& control, const std::string& keys);

// Ties a caption to the control it titles: the reader names the control by the caption's text,
// and follows it when the caption changes.
void CaptionForReaders(Gtk::Widget& control, Gtk::Label& caption);

}  // namespace vistrel
