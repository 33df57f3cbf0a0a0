/*
 * Walks "/proc" to find the processes this program started, filters them by command name and
 * signals the ones that remain. Each call takes a fresh snapshot, so a process listed may have
 * ended by the time the caller uses its pid.
 */
#include "support/web_processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vistrel::testing {

std::vector<pid_t> OurDescendants() {
    const auto parent_of = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may hold spaces; the fields after it are plain.
        const auto close = line.rfind(')');
        // A process that ended after the folder was listed gives an empty line; the 0 returned for
        // it stops the climb below.
        if (close == std::string::npos) return pid_t{0};
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) return pid_t{0};
        return static_cast<pid_t>(parent);
    };
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // Starts at the parent, so this program is not in its own list.
        for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
            if (up == getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

std::vector<pid_t> OurWebProcesses() {
    std::vector<pid_t> found;
    for (const pid_t pid : OurDescendants()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        // The kernel cuts command names to 15 bytes, and this prefix is exactly 15 long.
        if (name.rfind("WebKitWebProces", 0) == 0) found.push_back(pid);
    }
    return found;
}

void KillOurWebProcesses() {
    for (const pid_t process : OurWebProcesses()) kill(process, SIGKILL);
}

}  // namespace vistrel::testing
