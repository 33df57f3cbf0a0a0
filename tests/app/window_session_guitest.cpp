// The window's browsing data: its cookies kept on disk in its own folder, and `vistrel --capture
// --window-session` drawing with a copy of them and of its site storage, read only, the copy gone
// after the batch. The window runs in the test's process, the batches are the real program's.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/webkit_window_session.h"
#include "support/gui/app_under_test.h"
#include "support/gui/batch_pictures.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/window_session_pages.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::AppUnderTest;
using testing::HttpServer;
using testing::OurLines;
using testing::ProgramRun;
using testing::RunVistrel;
using testing::TempDir;

// The data folders follow HOME, for the window here and for the programs the tests run.
struct NoXdgFolders {
    NoXdgFolders() {
        g_unsetenv("XDG_DATA_HOME");
        g_unsetenv("XDG_CACHE_HOME");
    }
};

class WindowSessionGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ServeAccountSite(server_, std::chrono::milliseconds(1500));
        app_.Start();
    }

    std::string Home() const { return app_.home().Path().string(); }

    // Logs in to the site in the window and waits until its cookie and storage are on disk.
    void LogInInWindow() {
        ASSERT_TRUE(app_.Load(server_.Url("/login"), "Logged in"));
        EXPECT_EQ(WindowDataFolder(), Home() + "/.local/share/vistrel");
        ASSERT_TRUE(testing::WaitForLoginCookie(WindowCookieFile()));
        ASSERT_TRUE(testing::WaitForStoredItem(WindowDataFolder()));
    }

    // The names in `temporary_`.
    std::set<std::string> TemporaryEntries() const {
        std::set<std::string> names;
        std::error_code error;
        for (fs::directory_iterator entries(temporary_.Path(), error), end;
             !error && entries != end; entries.increment(error)) {
            names.insert(entries->path().filename().string());
        }
        return names;
    }

    // Runs a batch in its own process with HOME the window's (or `home`), its temporary folders
    // in `temporary_`; checks that one of them was there while it ran when it copies the
    // window's data, and that only `kept` of what was there is left.
    ProgramRun Capture(const std::vector<std::string>& arguments, const std::string& home = {},
                       const std::set<std::string>& kept = {}) {
        std::vector<std::string> all = {"--capture", "--local"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::atomic<bool> running = true;
        std::atomic<bool> copy_seen = false;
        const std::set<std::string> before = TemporaryEntries();
        std::thread watch([&] {
            while (running) {
                for (const std::string& name : TemporaryEntries()) {
                    if (before.count(name) == 0) copy_seen = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const ProgramRun run = RunVistrel(all, {{"HOME", home.empty() ? Home() : home},
                                                {"TMPDIR", temporary_.Path().string()},
                                                {"XDG_DATA_HOME", std::nullopt},
                                                {"XDG_CACHE_HOME", std::nullopt}});
        running = false;
        watch.join();
        EXPECT_TRUE(run.exited) << run.err;
        const bool window_data =
            std::find(arguments.begin(), arguments.end(), "--window-session") != arguments.end() &&
            home.empty();
        EXPECT_EQ(copy_seen.load(), window_data) << "the temporary copy while the batch ran";
        EXPECT_EQ(TemporaryEntries(), kept) << "what the temporary folder holds after the batch";
        return run;
    }

    NoXdgFolders no_xdg_folders_;
    AppUnderTest app_;
    HttpServer server_;
    TempDir temporary_;
    TempDir pictures_;
};

TEST_F(WindowSessionGuiTest, TheWindowsLoginReachesOnlyBatchesThatAskForIt) {
    LogInInWindow();
    struct Case {
        std::vector<std::string> options;
        testing::AccountMarks marks;
    };
    const Case cases[] = {
        {{"--window-session"}, testing::kLoggedInMarks},
        {{}, testing::kLoggedOutMarks},
        {{"--window-session", "--jobs", "2"}, testing::kLoggedInMarks},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string picture = pictures_.File("shot" + std::to_string(++n) + ".png");
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-o", picture, server_.Url("/account")});
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProgramRun run = Capture(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_TRUE(OurLines(run.err).empty()) << run.err;
        EXPECT_EQ(testing::AccountMarksIn(picture), c.marks);
    }
}

TEST_F(WindowSessionGuiTest, WhatTheBatchsPagesChangeStaysOutOfTheWindowsData) {
    LogInInWindow();
    const auto cookies = testing::CookiesInDatabase(WindowCookieFile());
    ASSERT_FALSE(cookies.empty());

    // One view: the intruder's changes are in the batch's copy when the account page is drawn.
    const std::string folder = pictures_.File("out");
    const ProgramRun run = Capture(
        {"--window-session", "-o", folder, server_.Url("/intruder"), server_.Url("/account")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_EQ(run.OutLines().size(), 2u) << run.out;
    const std::string account_picture = testing::Fields(run.OutLines()[1])[1];
    EXPECT_EQ(testing::AccountMarksIn(account_picture), testing::kLoggedOutMarks);

    EXPECT_EQ(testing::CookiesInDatabase(WindowCookieFile()), cookies);
    EXPECT_TRUE(app_.Load(server_.Url("/account"), "cookie, storage"))
        << app_.browser().LocationName();
    // And the next batch copies the window's data as it was.
    const std::string again = pictures_.File("again.png");
    const ProgramRun next = Capture({"--window-session", "-o", again, server_.Url("/account")});
    ASSERT_EQ(next.exit_status, 0) << next.err;
    EXPECT_EQ(testing::AccountMarksIn(again), testing::kLoggedInMarks);
}

// A batch that fails leaves no copy; one that was killed leaves its copy to the next batch, which
// removes it, and leaves the copies of batches still running alone.
TEST_F(WindowSessionGuiTest, NoCopyOutlivesItsBatchAndNoWindowDataIsAnEmptySession) {
    LogInInWindow();
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string killed = "vistrel-session-" + std::to_string(ended) + "-Ab12Cd";
    const std::string running = "vistrel-session-" + std::to_string(::getpid()) + "-Ef34Gh";
    const std::string other = "vistrel-session-pictures";
    for (const std::string& name : {killed, running, other}) {
        fs::create_directories(temporary_.Path() / name / "data");
        testing::WriteFileBytes(temporary_.Path() / name / "data" / "cookies.sqlite", "x");
    }

    // A port nothing listens on: the one of a server that has just stopped.
    const std::string refused = [] {
        const HttpServer gone;
        return gone.Url("/nothing.html");
    }();
    const ProgramRun failing =
        Capture({"--window-session", "-o", pictures_.File("out"), refused, server_.Url("/account")},
                {}, {running, other});
    EXPECT_EQ(failing.exit_status, 1) << failing.err;
    ASSERT_EQ(failing.OutLines().size(), 1u) << failing.out << failing.err;
    EXPECT_EQ(testing::AccountMarksIn(testing::Fields(failing.OutLines()[0])[1]),
              testing::kLoggedInMarks);

    // A home whose window has kept nothing: the pages are drawn as without the option, with a
    // note.
    const TempDir fresh_home;
    const std::string picture = pictures_.File("fresh.png");
    const ProgramRun fresh = Capture({"--window-session", "-o", picture, server_.Url("/account")},
                                     fresh_home.Path().string(), {running, other});
    ASSERT_EQ(fresh.exit_status, 0) << fresh.err;
    const auto lines = OurLines(fresh.err);
    ASSERT_EQ(lines.size(), 1u) << fresh.err;
    EXPECT_EQ(lines[0],
              "vistrel: --window-session: the window has kept no cookies or site data "
              "yet (" +
                  fresh_home.Path().string() +
                  "/.local/share/vistrel): the pages are drawn without them.");
    EXPECT_EQ(testing::AccountMarksIn(picture), testing::kLoggedOutMarks);
    EXPECT_FALSE(fs::exists(fresh_home.Path() / ".local"));
}

}  // namespace
}  // namespace vistrel
