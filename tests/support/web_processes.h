#pragma once

#include <sys/types.h>

#include <vector>

namespace vistrel::testing {

// The processes descended from this test program, now.
std::vector<pid_t> OurDescendants();

// The engine's web processes this test program started: its descendants the system names
// after the engine's web process.
std::vector<pid_t> OurWebProcesses();

// Kills them all with SIGKILL, as a crash would end them. Those of windows gone before may
// still be on their way out; the live one is among them.
void KillOurWebProcesses();

}  // namespace vistrel::testing
