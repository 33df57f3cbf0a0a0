/*
 * Turns each pair of trigger text and function into a shortcut on one controller, which is then
 * handed to the window.
 */
#include "toolkit/gtk_window_keys.h"

#include <gtkmm/shortcutcontroller.h>

namespace vistrel {

void AddWindowKeys(Gtk::Window& window, const std::vector<WindowKeyAction>& keys) {
    auto controller = Gtk::ShortcutController::create();
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    for (const auto& [trigger, on_key] : keys) {
        auto callback =
            Gtk::CallbackAction::create([action = on_key](Gtk::Widget&, const Glib::VariantBase&) {
                // The true returned afterwards marks the key as handled, so the focused widget
                // does not act on it too.
                action();
                return true;
            });
        controller->add_shortcut(
            Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger), callback));
    }
    window.add_controller(controller);
}

}  // namespace vistrel
