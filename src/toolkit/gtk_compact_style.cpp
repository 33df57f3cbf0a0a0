/*
 * Keeps one style sheet as a text constant and loads it into a new CSS provider, which it
 * registers for the display of the given widget. The rules find their controls by the class names
 * vistrel-form and picture-button. These are spelled out in the sheet, so a change to the
 * constants in the header has to be made here too.
 */
#include "toolkit/gtk_compact_style.h"

#include <gtkmm/cssprovider.h>

namespace vistrel {

namespace {

// Rules with ">" reach only the form's direct children. The padding reset has no ">" before entry,
// button and checkbutton, so it also reaches nested ones. The last rule names both an element and
// a class, so it outweighs that reset: a picture button gets 1 pixel of padding above and below,
// not 0.
constexpr const char* kCompactControls = R"(
.vistrel-form > entry, .vistrel-form > dropdown { font-size: 11px; }
/* Captions in about the designed 8-point type: "Doc_Height" within its 59 pixels. */
.vistrel-form > label { font-size: 10px; }
.vistrel-form entry, .vistrel-form button, .vistrel-form checkbutton,
.vistrel-form dropdown > button {
  min-height: 0; padding-top: 0; padding-bottom: 0; margin: 0;
}
/* Six digits fit a 57-pixel size box. */
.vistrel-form > entry { padding-left: 3px; padding-right: 3px; }
/* ".BMP" and "100" with their arrows fit the lists' 59 and 61 pixels. */
.vistrel-form dropdown > button { padding-left: 4px; padding-right: 2px; min-width: 0; }
.vistrel-form dropdown > button > box { border-spacing: 2px; }
.vistrel-form dropdown arrow { -gtk-icon-size: 10px; min-width: 10px; min-height: 10px; }
/* The folder box's chooser icon within the box's designed 21 pixels. */
.vistrel-form > entry > image { -gtk-icon-size: 14px; min-height: 0; margin: 0; padding: 0; }
/* The check boxes' captions end before the snapshot button, also with GTK 4.16's unrounded
   text widths ("Custom Img Size" 2 pixels wider than GTK 4.8's). */
.vistrel-form > checkbutton { padding: 0; border-spacing: 0; font-size: 10px; }
.vistrel-form > checkbutton > check {
  margin: 0 1px 0 0; min-width: 10px; min-height: 10px; -gtk-icon-size: 9px;
}
/* A picture button is its picture and a thin frame, in its designed size. */
.vistrel-form button.picture-button { padding: 1px; min-width: 0; min-height: 0; }
)";

}  // namespace

void UseCompactStyle(Gtk::Widget& widget) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kCompactControls);
    // The provider serves the whole display, not just this widget; the class names alone confine
    // its effect. Application priority puts it above the theme's rules.
    Gtk::StyleContext::add_provider_for_display(widget.get_display(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace vistrel
