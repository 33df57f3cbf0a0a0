#pragma once

// The calling side of a capture handed to a running Vistrel (`vistrel --service`, see
// app/capture_service.h): the command line goes over the session bus as GApplication's remote
// command line does, the batch's lines come back to this process's standard output and error,
// and its status is this process's.

#include <gio/gio.h>

#include <optional>

#include "base/glib_holders.h"

namespace vistrel {

// A connection to the session bus where a capture service of this very version owns the
// application's name; none without a session bus or such a service (the bus is not asked to
// start one, and nothing is printed).
GObjectPtr<GDBusConnection> CaptureServiceConnection();

// Hands the command line (`argv`, the program's name first) to the service on `bus`; returns the
// exit status of its batch, or none (nothing printed) when the service took nothing: the
// capture is then this process's.
std::optional<int> HandCaptureOver(GDBusConnection* bus, int argc, char** argv);

}  // namespace vistrel
