#include "system/desktop_services.h"

#include <glib.h>

namespace vistrel {

void LeaveDesktopServicesAlone() {
    // GTK's accessibility, which asks for the session bus to find the accessibility bus.
    g_setenv("GTK_A11Y", "none", FALSE);
    // Set but empty, the engine gives its web processes no accessibility bus to connect to.
    g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
}

}  // namespace vistrel
