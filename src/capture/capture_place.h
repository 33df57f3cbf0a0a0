#pragma once

// Which process draws a capture: the one the command line was given to, or a Vistrel that runs
// already in the desktop session (`vistrel --service`), which takes the command line over.

#include <map>
#include <optional>
#include <string>

#include "capture/capture_options.h"

namespace vistrel {

// Whether the capture must run in this process: --local, or an option that changes what is the
// process's alone (--scale: the toolkit's scale; --color-scheme: the toolkit's settings;
// --output -: this process's standard output, which takes bytes; a list read from standard
// input, which the running one has not).
bool CapturesHere(const CommandLine& command);

// Whether the command line (`argv`, the program's name first) is a capture that CapturesHere
// may leave to a running Vistrel, judged from its options alone: nothing is read, neither the
// files it names nor standard input, and nothing is printed. False for anything else (a window,
// --service, --help, --version, a command line GLib's parser refuses), which the whole program
// answers.
bool MayCaptureElsewhere(int argc, char** argv);

// The variables of a process's environment that change how its pages are loaded or drawn (its
// display and scale, languages, time zone, fonts, proxies, certificates, home folders), each with
// its value or none when it is not set.
using DrawingEnvironment = std::map<std::string, std::optional<std::string>>;
DrawingEnvironment ThisDrawingEnvironment();

// Whether a batch of the process with the `caller`'s environment is drawn alike in the one with
// `own`: every variable alike, but for the display of a caller that has none (it could draw on
// none itself).
bool DrawsAlike(const DrawingEnvironment& caller, const DrawingEnvironment& own);

}  // namespace vistrel
