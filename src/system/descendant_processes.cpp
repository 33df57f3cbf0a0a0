#include "system/descendant_processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vistrel {

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

namespace {

// Every process's parent, as /proc tells it now.
std::map<pid_t, pid_t> ParentsOfAll() {
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return parents;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        // "pid (name) state parent ...": the name may hold spaces and parentheses.
        const auto close = text.rfind(')');
        char state = 0;
        int parent = 0;
        if (close == std::string::npos ||
            std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
            continue;
        }
        parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
    }
    closedir(proc);
    return parents;
}

}  // namespace

void KillDescendantProcesses() {
    // Found whole before any is killed: a killed process's children move to another parent.
    const auto parents = ParentsOfAll();
    std::vector<pid_t> descendants;
    for (const auto& [pid, parent] : parents) {
        for (pid_t up = parent; up > 1;) {
            if (up == getpid()) {
                descendants.push_back(pid);
                break;
            }
            const auto next = parents.find(up);
            if (next == parents.end()) break;
            up = next->second;
        }
    }
    for (const pid_t pid : descendants) kill(pid, SIGKILL);
}

}  // namespace vistrel
