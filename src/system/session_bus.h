#pragma once

#include <optional>
#include <string>

namespace vistrel {

// The session bus's address, as GLib would find it, but never one GLib would start (it launches
// a bus of its own on X11 where none is found); none without a session bus.
std::optional<std::string> SessionBusAddress();

}  // namespace vistrel
