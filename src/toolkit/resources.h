#pragma once

#include <gdkmm/texture.h>

#include <string>

#include "base/bus_names.h"

namespace vistrel {

// Where the program's own files live inside it (compiled in from resources/).
inline constexpr char kResourcePrefix[] = "/org/vistrel/Vistrel/";

// One of the program's button pictures, "snapshot.png" or "navigate.png", decoded. Throws
// AppError (file not found) for a name the program does not hold.
Glib::RefPtr<Gdk::Texture> LoadPicture(const std::string& name);

// One of the program's text files, by its path under kResourcePrefix ("scripts/viewport.js").
// Throws AppError (file not found) for a path the program does not hold.
std::string LoadResourceText(const std::string& path);

// Makes the icon named kAppId known to the icon theme of the default display, so a window can
// use it without the icon being installed. Needs GTK started with a display.
void RegisterIcons();

}  // namespace vistrel
