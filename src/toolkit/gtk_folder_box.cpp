#include "toolkit/gtk_folder_box.h"

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/droptarget.h>

#include <utility>

#include "system/file_system.h"

namespace vistrel {

void AddFolderChooserIcon(Gtk::Entry& box, const std::function<void()>& pressed) {
    box.set_icon_from_icon_name("folder-open-symbolic", Gtk::Entry::IconPosition::SECONDARY);
    box.set_icon_tooltip_text("Choose a folder", Gtk::Entry::IconPosition::SECONDARY);
    box.set_icon_activatable(true, Gtk::Entry::IconPosition::SECONDARY);
    box.signal_icon_press().connect([pressed](Gtk::Entry::IconPosition position) {
        if (position == Gtk::Entry::IconPosition::SECONDARY) pressed();
    });
}

void AcceptDroppedFolders(Gtk::Entry& box, const std::function<bool(const std::string&)>& dropped) {
    auto target = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    // Before the box's text, which would take the folder's address as text.
    target->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    target->signal_drop().connect(
        [dropped](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS(value.gobj(), GDK_TYPE_FILE_LIST)) return false;
            auto* files = static_cast<GdkFileList*>(g_value_get_boxed(value.gobj()));
            GSList* list = files != nullptr ? gdk_file_list_get_files(files) : nullptr;
            bool taken = false;
            if (list != nullptr) {
                char* path = g_file_get_path(G_FILE(list->data));
                if (path != nullptr) taken = dropped(path);
                g_free(path);
            }
            g_slist_free(list);
            return taken;
        },
        false);
    box.add_controller(target);
}

void FolderChooser::Open(Gtk::Window& parent, const std::string& start,
                         std::function<void(const std::string&)> chosen) {
    if (chooser_) {
        chooser_->show();
        return;
    }
    chooser_ = Gtk::FileChooserNative::create("Folder for the pictures", parent,
                                              Gtk::FileChooser::Action::SELECT_FOLDER, "_Select",
                                              "_Cancel");
    // Not modal: GTK would ignore the window's close button for as long as it is open. An
    // answer that comes late is typed into the box all the same.
    chooser_->set_modal(false);
    if (!start.empty() && FolderExists(start)) {
        try {
            chooser_->set_current_folder(Gio::File::create_for_path(start));
        } catch (const Glib::Error&) {
            // The chooser opens where it would by itself.
        }
    }
    chooser_->signal_response().connect([this, chosen = std::move(chosen)](int response) {
        // Kept until the handler has ended; the chooser goes with the next idle moment.
        const auto chooser = std::exchange(chooser_, {});
        if (response != Gtk::ResponseType::ACCEPT) return;
        const auto file = chooser->get_file();
        if (!file) return;
        const std::string path = file->get_path();
        if (!path.empty()) chosen(path);
    });
    chooser_->show();
}

}  // namespace vistrel
