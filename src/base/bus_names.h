#pragma once

// The names Vistrel goes by on the session bus, which the window, the capture service and the
// small `vistrel` that hands captures over all use.

namespace vistrel {

// The program's application id: also its bus name and the name of its icon, desktop entry and
// metainfo.
inline constexpr char kAppId[] = "org.vistrel.Vistrel";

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
