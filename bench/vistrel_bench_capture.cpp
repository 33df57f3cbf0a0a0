// vistrel-bench-capture URL FOLDER [TYPE]: runs `vistrel --capture --output FOLDER --type TYPE
// URL` (the program built beside it) under the name the comparison scripts know, and ends with
// its status once its picture file is written, to be timed whole beside other tools. TYPE is
// BMP, JPG or PNG (PNG when left out). It ends after the engine's helper processes, leaving
// none: once the picture is written they are stopped.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The processes whose parent is this one.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state parent ...; the name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        char state = '?';
        int parent = 0;
        if (close == std::string::npos ||
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
            continue;
        }
        if (parent == getpid()) children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

// `vistrel --capture` itself, the program users run, as a child of this process.
int StartCapture(int argc, char** argv, pid_t& job) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s URL FOLDER [BMP|JPG|PNG]\n", argv[0]);
        return 2;
    }
    const std::string type = argc == 4 ? argv[3] : "PNG";
    if (type != "BMP" && type != "JPG" && type != "PNG") {
        std::fprintf(stderr, "unknown picture type %s\n", type.c_str());
        return 2;
    }
    const std::string program = VISTREL_PROGRAM;
    std::vector<std::string> arguments = {program,  "--capture", "--output", argv[2],
                                          "--type", type,        argv[1]};
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    if (posix_spawn(&job, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
        std::fprintf(stderr, "%s cannot be started\n", program.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

// The engine's helpers (web, network and sandbox processes) outlive the program that started
// them for a moment. This process adopts them as their subreaper and ends only once every one
// of them has ended, so that nothing of the run is left in its process group. It links none of
// the program's libraries: only the program's own start is timed.
int main(int argc, char** argv) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::fflush(nullptr);
    pid_t job = -1;
    if (const int refused = StartCapture(argc, argv, job); refused != 0) return refused;
    int job_status = 0;
    while (waitpid(job, &job_status, 0) < 0 && errno == EINTR) {
    }
    // The picture is whole once the job has ended, and the engine's helpers hold nothing the
    // batch needs (its session is kept in memory): they are stopped rather than waited for,
    // which takes them 30 to 60 ms. A helper that ignores the request is killed after 5 s.
    for (const pid_t child : Children()) kill(child, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        const pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD) break;
        if (ended > 0) continue;
        if (std::chrono::steady_clock::now() > give_up) {
            for (const pid_t child : Children()) kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(job_status)) return WEXITSTATUS(job_status);
    return EXIT_FAILURE;
}
