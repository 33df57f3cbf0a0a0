// What the service does for the process that handed it a batch beyond the lines: a caller that
// goes away (killed, its bus connection gone) ends its batch, and a caller whose standard error
// is a terminal sees the batch's progress line there as a batch of its own would show it.
#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/glib_holders.h"
#include "capture/batch_messages.h"
#include "support/decoded_picture.h"
#include "support/gui/batch_pictures.h"
#include "support/gui/capture_service_bus.h"
#include "support/gui/gui_wait.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::ExpectMarkerPicture;
using testing::FolderEntries;
using testing::HttpServer;
using testing::IterateUntil;
using testing::MarkerPage;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunVistrel;
using testing::TempDir;
using testing::VistrelProgram;

class CaptureServiceCallerGuiTest : public testing::CaptureServiceBusTest {
protected:
    // Without a display of its own: a caller that cannot draw, so only the service can.
    Environment CallerEnv() const {
        Environment environment = Env();
        environment["DISPLAY"] = std::nullopt;
        environment["WAYLAND_DISPLAY"] = std::nullopt;
        return environment;
    }
};

// What a terminal's reader saw: every byte, no line end translated.
struct TerminalRun {
    bool exited = false;
    int exit_status = -1;
    std::string out;
    std::string terminal;
};

// Appends what can be read from `master` now to `text`; false once the terminal has closed.
bool ReadTerminal(int master, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// Runs the program with `arguments` in `folder`, its standard error a pseudo-terminal in raw
// mode and its standard output a file.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::optional<std::string>>& environment,
                          const std::string& folder) {
    TerminalRun run;
    termios raw = {};
    ::cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return run;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const TempDir out_folder;
    GObjectPtr<GSubprocess> process;
    {
        const GObjectPtr<GSubprocessLauncher> launcher(
            g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
        g_subprocess_launcher_take_stderr_fd(launcher.get(), slave);
        g_subprocess_launcher_set_stdout_file_path(launcher.get(), out_folder.File("out").c_str());
        for (const auto& [name, value] : environment) {
            if (value) {
                g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value->c_str(), TRUE);
            } else {
                g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
            }
        }
        g_subprocess_launcher_set_cwd(launcher.get(), folder.c_str());
        const std::string program = VistrelProgram();
        std::vector<const char*> argv{program.c_str()};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        process.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), nullptr));
        // The launcher closes this process's end of the terminal's slave side as it goes.
    }
    if (!process) {
        ::close(master);
        return run;
    }
    struct Reading {
        std::string text;
        bool watched = true;
    } reading;
    // Read as it comes: a terminal holds only so much.
    const guint watch = g_unix_fd_add(
        master, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](int fd, GIOCondition, gpointer data) -> gboolean {
            auto& state = *static_cast<Reading*>(data);
            state.watched = ReadTerminal(fd, state.text);
            return state.watched ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &reading);
    auto ended = std::make_shared<bool>(false);
    g_subprocess_wait_async(
        process.get(), nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
            const std::unique_ptr<std::shared_ptr<bool>> shared(
                static_cast<std::shared_ptr<bool>*>(data));
            **shared = true;
        },
        new std::shared_ptr<bool>(ended));
    if (!IterateUntil([&] { return *ended; }, std::chrono::seconds(120))) {
        g_subprocess_force_exit(process.get());
        IterateUntil([&] { return *ended; }, std::chrono::seconds(10));
    }
    if (reading.watched) g_source_remove(watch);
    ReadTerminal(master, reading.text);
    ::close(master);
    run.terminal = reading.text;
    run.out = ReadFileBytes(out_folder.File("out"));
    run.exited = g_subprocess_get_if_exited(process.get()) != FALSE;
    if (run.exited) run.exit_status = g_subprocess_get_exit_status(process.get());
    return run;
}

// The caller is killed once its first line came, while its other pages are still loading (they
// never answer): the service drops them and asks for no further page, leaves nothing but the
// picture written, takes the next batch, and ends after its idle time as if the first batch had
// ended with its caller.
TEST_F(CaptureServiceCallerGuiTest, ACallerThatGoesAwayEndsItsBatch) {
    server_.Serve("/one.html", MarkerPage("One", "#ff0000", 1000));
    HttpServer::Response stalled;
    stalled.stall = true;
    const std::vector<std::string> stalled_paths = {"/stalled0.html", "/stalled1.html"};
    const std::vector<std::string> later_paths = {"/later0.html", "/later1.html"};
    std::vector<std::string> arguments = {"--capture", "--jobs", "2",
                                          "-o",        "out",    server_.Url("/one.html")};
    for (const auto& paths : {stalled_paths, later_paths}) {
        for (const std::string& path : paths) {
            server_.Serve(path, stalled);
            arguments.push_back(server_.Url(path));
        }
    }
    constexpr int kIdleSeconds = 4;
    StartService(kIdleSeconds);

    const TempDir folder;
    const TempDir out_folder;
    const std::string out_path = out_folder.File("out");
    struct Trigger {
        const std::string* out_path;
        int pid = 0;
        bool sent = false;
    } trigger{&out_path};
    const guint poll = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto& state = *static_cast<Trigger*>(data);
            if (state.pid == 0 || ReadFileBytes(*state.out_path).find('\n') == std::string::npos) {
                return G_SOURCE_CONTINUE;
            }
            ::kill(state.pid, SIGKILL);
            state.sent = true;
            return G_SOURCE_REMOVE;
        },
        &trigger);
    const ProgramRun killed =
        RunVistrel(arguments, CallerEnv(), std::chrono::seconds(120), folder.Path().string(),
                   std::nullopt, out_path, [&trigger](int pid) { trigger.pid = pid; });
    if (!trigger.sent) g_source_remove(poll);
    ASSERT_TRUE(trigger.sent) << "no line came: " << killed.err;
    const auto killed_at = Clock::now();
    EXPECT_FALSE(killed.exited);

    // The next caller's batch is taken, and its lines reach it.
    const ProgramRun next =
        RunVistrel({"--capture", "-o", "next", server_.Url("/one.html")}, CallerEnv(),
                   std::chrono::seconds(120), folder.Path().string());
    ASSERT_EQ(next.exit_status, 0) << next.err;
    EXPECT_EQ(next.OutLines().size(), 1u) << next.out;
    ExpectMarkerPicture((folder.Path() / "next" / "One.PNG").string(), 0xff0000, 1000);

    // Its stalled pages would hold the first batch for their load limit (30 s) each.
    const auto limit = killed_at + std::chrono::seconds(40);
    while (!ServiceEnded() && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ServiceEnded()) << "the service still works for the killed caller";
    ASSERT_TRUE(WIFEXITED(service_status_)) << "the service was ended by a signal";
    EXPECT_EQ(WEXITSTATUS(service_status_), 0);
    for (const std::string& path : later_paths) EXPECT_EQ(server_.RequestCount(path), 0) << path;
    // The one picture written, whole; nothing hidden or half written beside it.
    EXPECT_EQ(FolderEntries((folder.Path() / "out").string()), std::vector<std::string>{"One.PNG"});
    ExpectMarkerPicture((folder.Path() / "out" / "One.PNG").string(), 0xff0000, 1000);
}

// The same bytes on the caller's terminal as a batch of its own draws there: the progress line
// drawn, cleared for each line on standard error and drawn again, cleared at the end. Standard
// error not a terminal, nothing but the lines.
TEST_F(CaptureServiceCallerGuiTest, AHandedOverBatchShowsItsProgressOnTheCallersTerminal) {
    server_.Serve("/one.html", MarkerPage("One", "#ff0000", 1000));
    server_.Serve("/two.html", MarkerPage("Two", "#0000ff", 1200));
    const std::string refused = [] {
        const HttpServer gone;
        return gone.Url("/nothing.html");
    }();
    const std::vector<std::string> addresses = {server_.Url("/one.html"), refused,
                                                server_.Url("/two.html")};
    std::vector<std::string> arguments = {"--capture", "--local", "--jobs", "1", "-o", "out"};
    arguments.insert(arguments.end(), addresses.begin(), addresses.end());
    StartService(600);

    const TempDir local_folder;
    const TerminalRun local = RunOnTerminal(arguments, Env(), local_folder.Path().string());
    arguments.erase(arguments.begin() + 1);
    const TempDir served_folder;
    const TerminalRun served = RunOnTerminal(arguments, CallerEnv(), served_folder.Path().string());
    ASSERT_TRUE(local.exited && served.exited) << local.terminal << served.terminal;
    EXPECT_EQ(local.exit_status, 1) << local.terminal;
    EXPECT_EQ(served.exit_status, local.exit_status) << served.terminal;
    EXPECT_EQ(served.out, local.out);
    EXPECT_EQ(served.terminal, local.terminal);

    const TempDir piped_folder;
    const ProgramRun piped =
        RunVistrel(arguments, CallerEnv(), std::chrono::seconds(120), piped_folder.Path().string());
    EXPECT_EQ(piped.exit_status, 1) << piped.err;
    EXPECT_EQ(piped.out, local.out);
    const auto lines = piped.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << piped.err;
    const std::string& failure = lines[0];
    EXPECT_TRUE(failure.starts_with("vistrel: " + refused + ": ")) << failure;
    EXPECT_EQ(piped.err, failure + "\n");

    const std::string clear = "\r\033[K";
    EXPECT_EQ(served.terminal, ProgressText(0, 3) + clear + ProgressText(1, 3) + clear + failure +
                                   "\n" + ProgressText(2, 3) + clear);
    EXPECT_FALSE(ServiceEnded());
}

}  // namespace
}  // namespace vistrel
