#include "platform/gtk_accessibility.h"

namespace vistrel {

void NameForReaders(Gtk::Widget& control, const std::string& name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
}

void CaptionForReaders(Gtk::Widget& control, Gtk::Label& caption) {
    // A name of the control's own would be read besides the caption's.
    gtk_accessible_reset_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
    gtk_accessible_update_relation(GTK_ACCESSIBLE(control.gobj()),
                                   GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption.gobj(), nullptr,
                                   -1);
}

}  // namespace vistrel
