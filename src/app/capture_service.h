#pragma once

// Captures in a Vistrel that runs already: `vistrel --capture` hands its command line over on the
// session bus as GApplication's remote command line does (org.gtk.Application.CommandLine on
// org.vistrel.Vistrel, the caller's folder in its platform data, its lines sent back through
// org.gtk.private.CommandLine), and the running one captures in a process whose toolkit and
// engine have started long ago. No bus, or no Vistrel on it: the caller captures itself.

#include <optional>
#include <string>

#include "capture/capture_options.h"

namespace vistrel {

// Whether the capture must run in this process: --local, or an option that changes what is the
// process's alone (--scale: the toolkit's scale; --color-scheme: the toolkit's settings;
// --output -: this process's standard output, which takes bytes; a list read from standard
// input, which the running one has not).
bool CapturesHere(const CommandLine& command);

// Hands the command line (`argv`, the program's name first) to a Vistrel that owns its name on
// the session bus; returns the exit status of its batch, or none (nothing printed) when there is
// no session bus or no Vistrel on it: the capture is then this process's. The bus is not asked
// to start one, and a missing bus prints nothing.
std::optional<int> CaptureInRunningVistrel(int argc, char** argv);

// The session bus's address, as GLib would find it, but never one GLib would start (it launches
// a bus of its own on X11 where none is found); none without a session bus.
std::optional<std::string> SessionBusAddress();

// `vistrel --service`: a Vistrel without a window that owns its name and captures for the
// command lines handed to it, ending after kServiceIdleTime without a batch.
int RunCaptureService(char* program);

// The D-Bus names both sides use.
namespace service_names {
inline constexpr const char* kObjectPath = "/org/vistrel/Vistrel";
inline constexpr const char* kCallerPath = "/org/vistrel/Vistrel/CommandLine";
// The service's own interface beside GApplication's: a caller cuts its batch short.
inline constexpr const char* kBatchesPath = "/org/vistrel/Vistrel/Batches";
inline constexpr const char* kBatchesInterface = "org.vistrel.Vistrel.Batches";
// The caller's unique bus name in the platform data: only it may cut its batch short.
inline constexpr const char* kCallerKey = "vistrel-caller";
// Whether the caller's standard error is a terminal (a boolean): the batch then shows its
// progress line there.
inline constexpr const char* kProgressKey = "vistrel-progress";
}  // namespace service_names

}  // namespace vistrel
