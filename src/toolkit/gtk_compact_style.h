#pragma once

#include <gtkmm/widget.h>

namespace vistrel {

// CSS class of the container whose controls take the compact style.
inline constexpr char kCompactFormClass[] = "vistrel-form";
// CSS class of a button that shows only a picture.
inline constexpr char kPictureButtonClass[] = "picture-button";

// The designed controls are compact (a 19-pixel text box, captions in 8-point type); GTK's
// theme pads them well beyond, and its type is larger. This style, for the children of a
// kCompactFormClass container only, fits each control's text into its designed place.
void UseCompactStyle(Gtk::Widget& widget);

}  // namespace vistrel
