// The real program ends on log-out, a closed terminal and Ctrl+C as it does when its window is
// closed: with status 0, not killed by the signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/temp_dir.h"
#include "system/atomic_file.h"
#include "system/termination_signals.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The program started in a home folder of its own on the test's display; killed at the end if
// it is still running.
class RunningProgram {
public:
    explicit RunningProgram(const fs::path& home) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", home.c_str(), 1);
            ::execl(VISTREL_PROGRAM, VISTREL_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }

    // Waits up to `limit` for the program's end; its wait status, or -1 when it still runs.
    int WaitForEnd(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

std::string Describe(int status) {
    if (status == -1) return "still running";
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

struct SignalCase {
    int first;
    // Sent at once after the first, as log-out and a terminal's process group can do; 0 for none.
    int second;
};

TEST(TerminationGuiTest, TerminationSignalsEndTheProgramAsClosingItsWindowDoes) {
    for (const SignalCase c :
         {SignalCase{SIGTERM, 0}, SignalCase{SIGHUP, 0}, SignalCase{SIGINT, 0},
          SignalCase{SIGTERM, SIGTERM}, SignalCase{SIGTERM, SIGHUP}, SignalCase{SIGINT, SIGINT}}) {
        SCOPED_TRACE(std::string(strsignal(c.first)) + (c.second ? " then " : "") +
                     (c.second ? strsignal(c.second) : ""));
        TempDir home;
        RunningProgram program(home.Path());
        ASSERT_GT(program.Pid(), 0);
        // Start-up writes the start page once the program runs its main loop.
        const fs::path start_page = home.Path() / "Vistrel" / "AppFiles" / "Start.htm";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(start_page)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Let the window and the page come up, as a user's session would have them.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(::kill(program.Pid(), c.first), 0);
        if (c.second != 0) {
            ASSERT_EQ(::kill(program.Pid(), c.second), 0);
        }
        const int status = program.WaitForEnd(std::chrono::seconds(30));
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << Describe(status);
        // Nothing of a picture, named or hidden, is left beside the start page.
        EXPECT_EQ(std::distance(fs::directory_iterator(home.Path() / "Vistrel"), {}), 1);
    }
}

// A signal in the middle of writing the picture is answered as a click on the window's close
// button then: the snapshot ends with its whole picture, and then the window closes.
TEST(TerminationGuiTest, SignalDuringASnapshotClosesTheWindowOnceThePictureIsWritten) {
    testing::AppUnderTest app;
    app.Start();
    TempDir pages;
    ASSERT_TRUE(app.Load(testing::WritePage(pages, "tall.html",
                                            "<!doctype html><title>Tall</title>"
                                            "<body style=\"margin:0;background:#0a0\">"
                                            "<div style=\"height:6000px\"></div>"),
                         "Tall"));
    const TerminationSignals termination([&] { app.window().close(); });
    bool open_when_signalled = false;
    atomic_file_seams::SetBeforePublish([&](const std::string&) {
        open_when_signalled = app.window().get_visible();
        ::raise(SIGTERM);
    });
    app.Snapshot();
    atomic_file_seams::SetBeforePublish({});

    EXPECT_TRUE(open_when_signalled);
    EXPECT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto picture = testing::DecodePicture(app.UserFolder() + "/Tall.BMP");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 6000);
    const std::uint8_t* bottom = picture->Pixel(10, 5990);
    EXPECT_EQ(bottom[0], 0x00);
    EXPECT_EQ(bottom[1], 0xaa);
    EXPECT_EQ(bottom[2], 0x00);
    EXPECT_TRUE(testing::RunUntil([&] { return app.WindowClosed(); })) << "the window stayed open";
}

}  // namespace
}  // namespace vistrel
