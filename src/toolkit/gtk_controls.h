#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace vistrel {

class TextBox;
class ComboBox;
class CheckBox;
class Label;
class Button;

// Each binding keeps one GTK widget and one control model in step both ways: what code sets on
// the model shows on screen, and what the user does on screen reaches the model and raises its
// events. Position, size, Enabled and Visible are the layout container's work.
void BindTextBox(Gtk::Entry& entry, TextBox& model);
void BindComboBox(Gtk::DropDown& drop_down, ComboBox& model);
void BindCheckBox(Gtk::CheckButton& check, CheckBox& model);
void BindLabel(Gtk::Label& label, Label& model);
// The button shows only its picture (when there is one) and the model's tooltip.
void BindButton(Gtk::Button& button, Button& model, const Glib::RefPtr<Gdk::Texture>& picture);

}  // namespace vistrel
