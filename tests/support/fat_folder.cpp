#include "support/fat_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace vistrel::testing {
namespace {

namespace fs = std::filesystem;

// Large enough for a FAT32 volume and for the pictures of a test; sparse, so it costs little.
constexpr std::uintmax_t kImageBytes = std::uintmax_t{256} * 1024 * 1024;

// The program's path: on PATH, or in the system folders that a user's PATH may lack.
std::string ProgramPath(const char* name) {
    if (gchar* found = g_find_program_in_path(name)) {
        std::string path = found;
        g_free(found);
        return path;
    }
    for (const char* folder : {"/usr/sbin/", "/sbin/"}) {
        const std::string path = folder + std::string(name);
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Runs a command to its end; its exit status, or -1 when it did not start or was killed.
int RunCommand(const std::vector<std::string>& command, std::string* output) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                  &out, &err, &wait_status, &error) != FALSE;
    *output = std::string(out != nullptr ? out : "") + (err != nullptr ? err : "");
    g_free(out);
    g_free(err);
    if (!ran) {
        *output = error->message;
        g_error_free(error);
        return -1;
    }
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// The last line of a command's words, where they end with its complaint.
std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// Another file system is mounted at `folder`.
bool IsMountPoint(const fs::path& folder) {
    struct stat self = {};
    struct stat parent = {};
    return ::stat(folder.c_str(), &self) == 0 && ::stat((folder / "..").c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// Waits at most `limit` for the process to end; true once it has been reaped.
bool Reaped(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Starts fusefat in the foreground, a child of ours that ends with this thread, and waits until
// its file system is there; its process id, or -1 with `why_not` set.
pid_t MountThroughFuse(const std::string& fusefat, const fs::path& image, const fs::path& folder,
                       const std::string& options, std::string* why_not) {
    const fs::path log_path = image.string() + ".log";
    struct Log {
        int fd;
        ~Log() {
            if (fd >= 0) ::close(fd);
        }
    } log{::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (log.fd < 0) {
        *why_not = "cannot make " + log_path.string() + ": " + std::strerror(errno);
        return -1;
    }
    // -s: one thread, since fusefat's writing is experimental.
    const std::vector<std::string> command = {
        fusefat, "-f", "-s", "-o", "rw+," + options, image.string(), folder.string()};
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    const bool started = g_spawn_async_with_fds(
                             nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                             [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, &pid,
                             -1, log.fd, log.fd, &error) != FALSE;
    if (!started) {
        *why_not = std::string("fusefat did not start: ") + error->message;
        g_error_free(error);
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!IsMountPoint(folder)) {
        const bool ended = Reaped(pid, std::chrono::milliseconds(20));
        if (ended || std::chrono::steady_clock::now() >= end) {
            if (!ended) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            *why_not = "fusefat mounted nothing: " + LastLine(ReadFileBytes(log_path));
            return -1;
        }
    }
    return pid;
}

}  // namespace

std::unique_ptr<FatFolder> FatFolder::Mount(const fs::path& image, const fs::path& folder,
                                            std::string* why_not) {
    if (::geteuid() != 0) {
        *why_not = "mounting needs root";
        return nullptr;
    }
    const std::string mkfs = ProgramPath("mkfs.vfat");
    if (mkfs.empty()) {
        *why_not = "no mkfs.vfat (dosfstools)";
        return nullptr;
    }
    std::error_code failed;
    std::ofstream(image).close();
    fs::resize_file(image, kImageBytes, failed);
    std::string output;
    if (failed || RunCommand({mkfs, "-F", "32", image.string()}, &output) != 0) {
        *why_not =
            "no FAT image made at " + image.string() + ": " + (failed ? failed.message() : output);
        return nullptr;
    }
    if (fs::create_directories(folder, failed); failed) {
        *why_not = "no folder " + folder.string() + ": " + failed.message();
        return nullptr;
    }

    // A namespace of this thread's, private through and through: nothing mounted from here on
    // reaches the rest of the system, and it all goes when the test's process ends.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why_not = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string options =
        "uid=" + std::to_string(::getuid()) + ",gid=" + std::to_string(::getgid()) + ",umask=022";
    std::string kernel_refusal = "no mount program";
    if (const std::string mount = ProgramPath("mount"); !mount.empty()) {
        if (RunCommand(
                {mount, "-t", "vfat", "-o", "loop," + options, image.string(), folder.string()},
                &output) == 0) {
            return std::make_unique<FatFolder>(Key{}, folder, "vfat on a loop device", -1);
        }
        kernel_refusal = output.substr(0, output.find('\n'));
    }
    const std::string fusefat = ProgramPath("fusefat");
    if (fusefat.empty()) {
        *why_not = "the kernel's vfat: " + kernel_refusal + "; and no fusefat";
        return nullptr;
    }
    std::string fuse_refusal;
    const pid_t daemon = MountThroughFuse(fusefat, image, folder, options, &fuse_refusal);
    if (daemon < 0) {
        *why_not = "the kernel's vfat: " + kernel_refusal + "; " + fuse_refusal;
        return nullptr;
    }
    return std::make_unique<FatFolder>(Key{}, folder, "fusefat", daemon);
}

FatFolder::~FatFolder() {
    // Detached where something still holds it; the namespace goes with the process in any case.
    if (::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    // fusefat ends once its file system is gone.
    if (daemon_ > 0 && !Reaped(daemon_, std::chrono::seconds(10))) {
        ::kill(daemon_, SIGKILL);
        ::waitpid(daemon_, nullptr, 0);
    }
}

}  // namespace vistrel::testing
