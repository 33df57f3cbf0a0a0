/*
 * Finds the full program relative to the running executable and turns the current process into it,
 * so a status comes back only when the path lookup or the exec fails.
 */
#include "client/full_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/command_line.h"

namespace vistrel {

std::string FullProgramPath() {
    std::error_code failure;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) return {};
    return (self.parent_path() / VISTREL_FULL_PROGRAM).lexically_normal().string();
}

int RunFullProgram(char** argv) {
    const std::string path = FullProgramPath();
    if (path.empty()) {
        std::fputs("vistrel: cannot find the program's own path in /proc/self/exe.\n", stderr);
        return kExitSomeFailed;
    }
    ::execv(path.c_str(), argv);
    // Copied first, because the calls that build and print the message may change errno.
    const int reason = errno;
    std::fprintf(stderr, "vistrel: cannot start %s: %s.\n", path.c_str(), std::strerror(reason));
    return kExitSomeFailed;
}

}  // namespace vistrel
