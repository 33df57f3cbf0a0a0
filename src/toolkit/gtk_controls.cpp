/*
 * Each function copies the model's present state to the widget where it can, then connects
 * handlers for later changes. Where changes run both ways, a handler first compares the two sides
 * and sets the other only if they differ, which ends the echo between them. The handlers hold
 * plain references and their connections are not kept, so neither side may signal after the other
 * is gone.
 */
#include "toolkit/gtk_controls.h"

#include <gtkmm/picture.h>
#include <gtkmm/stringlist.h>

#include <memory>

#include "base/keys.h"
#include "controls/controls.h"

namespace vistrel {

void BindTextBox(Gtk::Entry& entry, TextBox& model) {
    entry.set_text(model.Text());
    model.signal_change.connect([&entry, &model] {
        // When the user types, the entry already holds the model's text. Setting it again would
        // disturb the cursor.
        if (entry.get_text().raw() != model.Text()) entry.set_text(model.Text());
    });
    entry.signal_changed().connect([&entry, &model] { model.SetText(entry.get_text()); });
    // Enter: the handlers see the key first; the entry still gets it afterwards.
    entry.signal_activate().connect([&model] {
        // Handlers get this local variable; whatever they leave in it is not read back.
        int key_ascii = kEnterKey;
        model.signal_key_press.emit(key_ascii);
    });
}

void BindComboBox(Gtk::DropDown& drop_down, ComboBox& model) {
    // The list starts empty, and items appear with the model's next signal_items_changed.
    auto list = Gtk::StringList::create({});
    drop_down.set_model(list);
    auto sync_selection = [&drop_down, &model] {
        // No selection is -1 in the model and GTK_INVALID_LIST_POSITION in GTK; both directions
        // translate it.
        const guint wanted = model.ListIndex() < 0 ? GTK_INVALID_LIST_POSITION
                                                   : static_cast<guint>(model.ListIndex());
        if (drop_down.get_selected() != wanted) drop_down.set_selected(wanted);
    };
    model.signal_items_changed.connect([list, &model, sync_selection] {
        list->splice(0, list->get_n_items(), {});
        for (const auto& item : model.Items()) list->append(item);
        // Emptying and refilling the list can move GTK's own selection, so the model's index is
        // applied last.
        sync_selection();
    });
    model.signal_click.connect(sync_selection);
    drop_down.property_selected().signal_changed().connect([&drop_down, &model] {
        const guint selected = drop_down.get_selected();
        const int index = selected == GTK_INVALID_LIST_POSITION ? -1 : static_cast<int>(selected);
        // With three items, 2 is passed on and 3 is ignored; -1 also passes, as no selection.
        if (index != model.ListIndex() && index < model.ListCount()) model.SetListIndex(index);
    });
}

void BindCheckBox(Gtk::CheckButton& check, CheckBox& model) {
    check.set_label(model.Caption());
    check.set_active(model.Value() != 0);
    model.signal_click.connect([&check, &model] {
        check.set_inconsistent(model.Value() == 2);
        if (check.get_active() != (model.Value() != 0)) check.set_active(model.Value() != 0);
    });
    check.signal_toggled().connect([&check, &model] {
        const int value = check.get_active() ? 1 : 0;
        if (value != model.Value()) model.SetValue(value);
    });
}

void BindLabel(Gtk::Label& label, Label& model) {
    label.set_text(model.Caption());
    // GTK centres a label's text by default; 0 puts it at the left edge.
    label.set_xalign(0.0f);
    model.signal_caption_changed.connect([&label, &model] { label.set_text(model.Caption()); });
    model.signal_refresh.connect([&label] { label.queue_draw(); });
}

void BindButton(Gtk::Button& button, Button& model, const Glib::RefPtr<Gdk::Texture>& picture) {
    button.set_tooltip_text(model.ShownToolTip());
    if (picture) {
        auto* image = Gtk::make_managed<Gtk::Picture>(picture);
        // Lets the picture go below its texture's own size, so that it does not force the button
        // larger.
        image->set_can_shrink(true);
        button.set_child(*image);
    }
    button.signal_clicked().connect([&model] { model.Click(); });
}

}  // namespace vistrel
