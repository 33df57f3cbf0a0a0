#pragma once

// Captures in a Vistrel that runs already: `vistrel --capture` hands its command line over on the
// session bus as GApplication's remote command line does (org.gtk.Application.CommandLine on
// org.vistrel.Vistrel, the caller's folder in its platform data, its lines sent back through
// org.gtk.private.CommandLine), and the running one captures in a process whose toolkit and
// engine have started long ago. No bus, or no Vistrel on it: the caller captures itself.

#include "base/bus_names.h"
#include "capture/capture_place.h"
#include "system/session_bus.h"

namespace vistrel {

// `vistrel --service`: a Vistrel without a window that owns its name and captures for the
// command lines handed to it, ending after kServiceIdleTime without a batch.
int RunCaptureService(char* program);

}  // namespace vistrel
