#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace vistrel {

// The folder box's own ways to a folder besides typing: an icon inside it that opens the
// folder chooser, and folders dropped on it from a file manager.
//
// `pressed` runs when the icon at the box's end is clicked.
void AddFolderChooserIcon(Gtk::Entry& box, const std::function<void()>& pressed);

// `dropped` gets the path of the first file or folder dropped on `box` and says whether it
// took it; a text dropped on the box is still typed in as text.
void AcceptDroppedFolders(Gtk::Entry& box, const std::function<bool(const std::string&)>& dropped);

// The desktop's folder chooser (through the portal where one runs, GTK's own dialog elsewhere),
// one at a time.
class FolderChooser {
public:
    // Opens the chooser over `parent` at `start` (when that is a folder) and returns; `chosen`
    // gets the folder picked, and is not called when the chooser is cancelled. A chooser already
    // open is brought to the front instead.
    void Open(Gtk::Window& parent, const std::string& start,
              std::function<void(const std::string&)> chosen);
    // The open chooser, for tests; null while none is open.
    Gtk::FileChooserNative* Current() { return chooser_.get(); }

private:
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

}  // namespace vistrel
