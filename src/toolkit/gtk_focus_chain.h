#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>

#include <vector>

namespace vistrel {

// Tab and Shift+Tab through a container's children in an order of its own. GTK 4 orders Tab by
// the children's places on screen; a container derived from this class (listed before
// Gtk::Widget, with a type name of its own given to Glib::ObjectBase) follows `SetFocusChain`
// instead. A child left out of the chain is no tab stop, yet it keeps the focus a click gives
// it; Tab from it goes to the chain's first control (Shift+Tab to the last). Hidden,
// insensitive and unfocusable controls are passed over.
class FocusChainClass : public Glib::ExtraClassInit {
public:
    void SetFocusChain(std::vector<Gtk::Widget*> chain) { chain_ = std::move(chain); }
    const std::vector<Gtk::Widget*>& FocusChain() const { return chain_; }

protected:
    FocusChainClass();

private:
    static void ClassInit(void* g_class, void* class_data);
    static gboolean Focus(GtkWidget* widget, GtkDirectionType direction);
    bool MoveFocus(Gtk::Widget& container, Gtk::DirectionType direction) const;

    std::vector<Gtk::Widget*> chain_;
};

}  // namespace vistrel
