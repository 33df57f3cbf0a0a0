#pragma once

namespace vistrel {

// For a process that shows nothing to a reader, called before GTK and the browser engine start:
// neither GTK nor the engine's web processes reach for the accessibility bus, nor GTK through it
// for the session bus. On a server or in a container neither bus runs, and each would say so on
// standard error, once a view. A value the user set stays.
void LeaveDesktopServicesAlone();

}  // namespace vistrel
