#pragma once

#include <sys/types.h>

namespace vistrel {

// Whether a process of that id exists, this account's or another's (a zombie counts until it is
// reaped).
bool ProcessRuns(pid_t pid);

// Kills (SIGKILL) every process descended from this one: the browser engine's web, network and
// sandbox processes, which would otherwise outlive a run that ends because the engine is stuck
// (a stopped or hung helper never notices its parent's end). Usable from any thread.
void KillDescendantProcesses();

}  // namespace vistrel
