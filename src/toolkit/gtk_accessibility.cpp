#include "toolkit/gtk_accessibility.h"

namespace vistrel {

namespace {

// Where the focus goes inside a control: a drop-down list focuses its inner button, which a
// reader would otherwise announce by its type name.
void ForFocusableParts(GtkWidget* widget, void (*apply)(GtkWidget*, void*), void* data) {
    apply(widget, data);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_BUTTON(child)) ForFocusableParts(child, apply, data);
    }
}

}  // namespace

void NameForReaders(Gtk::Widget& control, const std::string& name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
}

void KeysForReaders(Gtk::Widget& control, const std::string& keys) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(control.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS, keys.c_str(), -1);
}

void CaptionForReaders(Gtk::Widget& control, Gtk::Label& caption) {
    ForFocusableParts(
        control.gobj(),
        [](GtkWidget* part, void* label) {
            // A name of the control's own would be read besides the caption's.
            gtk_accessible_reset_property(GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_PROPERTY_LABEL);
            gtk_accessible_update_relation(GTK_ACCESSIBLE(part),
                                           GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
        },
        caption.gobj());
}

}  // namespace vistrel
