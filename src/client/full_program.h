#pragma once

#include <string>

namespace vistrel {

// Where the whole program (window, engine, batch, service) is: beside this one's folder, at the
// path the build gives (the same relative path from the bin folder to the program's libexec
// folder when installed as in the build tree); empty when this program's own path is unknown.
std::string FullProgramPath();

// Replaces this process by the whole program with the same arguments (`argv`, the program's name
// first), so that it keeps this process's id, standard streams and signals. Returns only when it
// could not start: the status to exit with, the reason printed.
int RunFullProgram(char** argv);

}  // namespace vistrel
