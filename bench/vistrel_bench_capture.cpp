// vistrel-bench-capture URL FOLDER [TYPE]: `vistrel --capture --output FOLDER --type TYPE URL`
// under the name the comparison scripts know: one process that captures one page and ends with
// status 0 once its picture file is written, to be timed whole beside other tools. TYPE is BMP,
// JPG or PNG (PNG when left out). It ends after the engine's helper processes, leaving none:
// once the picture is written they are stopped.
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

#include "app/capture_batch.h"
#include "capture/capture_options.h"

namespace {

// Set in the environment of the child that runs the capture.
constexpr char kJobVariable[] = "VISTREL_BENCH_CAPTURE_JOB";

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

int Capture(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s URL FOLDER [BMP|JPG|PNG]\n", argv[0]);
        return 2;
    }
    const std::string type = argc == 4 ? argv[3] : "PNG";
    const std::optional<vistrel::PictureFormat> format = vistrel::FormatOfExtension("." + type);
    if (type != "BMP" && type != "JPG" && type != "PNG") {
        std::fprintf(stderr, "unknown picture type %s\n", type.c_str());
        return 2;
    }
    setenv("GSK_RENDERER", "cairo", 1);
    vistrel::CaptureOptions options;
    options.addresses = {argv[1]};
    options.output_folder = argv[2];
    options.default_output_folder = false;
    options.format = *format;
    return vistrel::RunCaptureBatch(options, stdout, stderr);
}

}  // namespace

// The engine's helpers (web, network and sandbox processes) outlive the process that started
// them for a moment. The capture runs in a child; this process adopts the helpers as their
// subreaper and ends only once every one of them has ended, so that nothing of the run is left
// in its process group.
//
// The child is this program started afresh, not a fork of this process: the engine's library
// starts a thread of its memory allocator as soon as it is loaded, and a fork taken while that
// thread holds one of the allocator's locks inherits the lock held by no one; the child's first
// engine call then spins on it for ever (seen in about one run in 130 under load).
int main(int argc, char** argv) {
    if (std::getenv(kJobVariable) != nullptr) {
        unsetenv(kJobVariable);
        const int status = Capture(argc, argv);
        std::fflush(nullptr);
        // Once the picture is closed nothing of the job is left to wind down: the toolkit's and
        // the engine's exit handlers would only hold up the helpers' end.
        _exit(status);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    setenv(kJobVariable, "1", 1);
    std::fflush(nullptr);
    pid_t job = -1;
    if (posix_spawn(&job, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
        unsetenv(kJobVariable);
        return Capture(argc, argv);
    }
    unsetenv(kJobVariable);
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
