#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_options.h"

namespace vistrel {

// Reads the program's command line with GLib's option parser (a Gio::Application of its own,
// which needs no display): `--help` prints the options and ends the process with status 0 inside
// the parser; `--version` and usage errors print their text here. Returns the command to run, or
// nothing when the process is to end with `exit_status` (0 after --version, 2 after a usage
// error).
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& exit_status);

// The command line another process handed over (`arguments` with the program's name first): its
// relative paths from `working_folder`, its messages on `err`, no standard input of its own.
std::optional<CommandLine> ParseCallersCommandLine(const std::vector<std::string>& arguments,
                                                   const std::string& working_folder,
                                                   std::FILE* err, int& exit_status);

// Process exit statuses.
inline constexpr int kExitAllCaptured = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace vistrel
