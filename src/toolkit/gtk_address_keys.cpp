#include "toolkit/gtk_address_keys.h"

#include <gtkmm/shortcutcontroller.h>

namespace vistrel {

void FocusAddress(Gtk::Entry& address) {
    address.grab_focus();
    address.select_region(0, -1);
}

void FocusAddressOnKeys(Gtk::Window& window, Gtk::Entry& address) {
    auto controller = Gtk::ShortcutController::create();
    // Seen before the focused child: a focused page would take the keys for itself.
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto action = Gtk::CallbackAction::create([&address](Gtk::Widget&, const Glib::VariantBase&) {
        FocusAddress(address);
        return true;
    });
    controller->add_shortcut(
        Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Control>l|F6"), action));
    window.add_controller(controller);
}

}  // namespace vistrel
