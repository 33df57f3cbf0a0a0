#include "toolkit/gtk_focus_chain.h"

#include <algorithm>
#include <iterator>

namespace vistrel {

namespace {
// GtkWidget's own focus movement, for the directions the chain leaves alone (arrows).
gboolean (*widget_focus)(GtkWidget*, GtkDirectionType) = nullptr;
}  // namespace

FocusChainClass::FocusChainClass() : Glib::ExtraClassInit(&FocusChainClass::ClassInit) {}

void FocusChainClass::ClassInit(void* g_class, void*) {
    auto* widget_class = static_cast<GtkWidgetClass*>(g_class);
    widget_focus = static_cast<GtkWidgetClass*>(g_type_class_peek_parent(g_class))->focus;
    widget_class->focus = &FocusChainClass::Focus;
}

gboolean FocusChainClass::Focus(GtkWidget* widget, GtkDirectionType direction) {
    auto* self = dynamic_cast<FocusChainClass*>(
        Glib::ObjectBase::_get_current_wrapper(reinterpret_cast<GObject*>(widget)));
    auto* container = dynamic_cast<Gtk::Widget*>(self);
    if (self == nullptr || container == nullptr ||
        (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)) {
        return widget_focus(widget, direction);
    }
    return self->MoveFocus(*container, static_cast<Gtk::DirectionType>(direction));
}

bool FocusChainClass::MoveFocus(Gtk::Widget& container, Gtk::DirectionType direction) const {
    const bool forward = direction == Gtk::DirectionType::TAB_FORWARD;
    // The child holding the window's focus (its focus-child mark can lag behind the focus).
    GtkWidget* focus = nullptr;
    if (GtkRoot* root = gtk_widget_get_root(container.gobj())) focus = gtk_root_get_focus(root);
    while (focus != nullptr && gtk_widget_get_parent(focus) != container.gobj()) {
        focus = gtk_widget_get_parent(focus);
    }
    Gtk::Widget* current = Glib::wrap(focus);
    std::vector<Gtk::Widget*> order = chain_;
    if (!forward) std::reverse(order.begin(), order.end());
    auto next = order.begin();
    const auto found = std::find(order.begin(), order.end(), current);
    if (found != order.end()) {
        // A control moves among its own parts first.
        if (current->child_focus(direction)) return true;
        next = std::next(found);
    }
    // A child outside the chain hands the focus on at once: the web view walks the page's
    // links itself, and asks for this only past the last one; its own helper children (a
    // text view for key bindings) must never take the focus.
    for (; next != order.end(); ++next) {
        Gtk::Widget& candidate = **next;
        if (!candidate.get_visible() || !candidate.is_sensitive() || !candidate.get_can_focus()) {
            continue;
        }
        if (candidate.child_focus(direction)) return true;
    }
    // Past the end: the window takes the focus round to the chain's other end.
    return false;
}

}  // namespace vistrel
