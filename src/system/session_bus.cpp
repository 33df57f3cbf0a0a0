#include "system/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include "base/glib_holders.h"

namespace vistrel {

std::optional<std::string> SessionBusAddress() {
    const char* given = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given != nullptr) {
        if (*given == '\0') return std::nullopt;
        return std::string(given);
    }
    const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
    struct stat entry = {};
    if (::stat(socket.c_str(), &entry) != 0 || !S_ISSOCK(entry.st_mode)) return std::nullopt;
    const GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

}  // namespace vistrel
