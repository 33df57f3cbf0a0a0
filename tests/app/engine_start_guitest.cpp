// A batch run whose browser engine never starts ends within its bound: it says so, exits with
// status 1 and leaves neither a file nor a helper process behind. The window says so in its
// status line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/capture_batch.h"
#include "browsing/browser.h"
#include "engine/webkit_browser.h"
#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/temp_dir.h"
#include "support/web_processes.h"

namespace vistrel {
namespace {

using engine_start_seams::Step;
using testing::TempDir;

// The processes below this one whose name is the engine's (web, network) or its sandbox's,
// still alive, but for those in `before`; ended ones are reaped first (this process adopts
// them, see below).
std::vector<std::string> LiveEngineHelpers(const std::vector<pid_t>& before = {}) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<std::string> found;
    for (const pid_t pid : testing::OurDescendants()) {
        if (std::find(before.begin(), before.end(), pid) != before.end()) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("WebKit", 0) == 0 || name == "bwrap") {
            found.push_back(name + " " + std::to_string(pid));
        }
    }
    return found;
}

class EngineStartGuiTest : public ::testing::TestWithParam<Step> {};

TEST_P(EngineStartGuiTest, AStartThatNeverCompletesEndsInItsBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Helpers the run leaves behind come to this process once the run has ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    TempDir site;
    TempDir pictures;
    testing::WriteFileBytes(site.Path() / "page.html",
                            "<!doctype html><title>Never drawn</title><p>text");
    CaptureOptions options;
    options.addresses = {site.File("page.html")};
    options.output_folder = pictures.Path().string();
    options.default_output_folder = false;
    options.format = PictureFormat::kPng;

    const Step step = GetParam();
    // Those of tests run before in this program are not the run's.
    const std::vector<pid_t> before = testing::OurDescendants();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            // Stuck inside the engine's call, as a start that never completes leaves the
            // main thread; once the view has asked for its page, its web process started is
            // stopped too (a helper that hangs never notices the run's end by itself).
            engine_start_seams::SetHook([step](Step now) {
                if (now != step) return;
                if (step == Step::kFirstNavigation) {
                    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (testing::OurWebProcesses().empty() &&
                           std::chrono::steady_clock::now() < give_up) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    for (const pid_t helper : testing::OurWebProcesses()) ::kill(helper, SIGSTOP);
                }
                for (;;) ::pause();
            });
            std::_Exit(RunCaptureBatch(options, stdout, stderr));
        },
        ::testing::ExitedWithCode(1), "The browser engine did not start within 20 seconds\\.");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(20));
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_TRUE(testing::FolderEntries(pictures.Path().string()).empty());
    // Killed helpers may take a moment to be gone.
    std::vector<std::string> helpers = LiveEngineHelpers(before);
    for (int i = 0; i < 50 && !helpers.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        helpers = LiveEngineHelpers(before);
    }
    EXPECT_TRUE(helpers.empty()) << helpers.front();
}

INSTANTIATE_TEST_SUITE_P(Steps, EngineStartGuiTest,
                         ::testing::Values(Step::kSession, Step::kFirstNavigation),
                         [](const auto& step_info) {
                             return step_info.param == Step::kSession ? "Session"
                                                                      : "FirstNavigation";
                         });

// The window's engine starts its web processes, which never answer: each one is stopped as soon
// as it is there, the first and any the view starts in its place. In a process of its own: an
// engine whose web processes were stopped starts none afterwards.
TEST(EngineStartWindowGuiTest, AnEngineThatNeverAnswersIsAFailureInTheStatusLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::set<pid_t> stopped;
            engine_start_seams::SetHook([&stopped](Step step) {
                if (step != Step::kFirstNavigation) return;
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (std::chrono::steady_clock::now() < give_up) {
                    bool stopped_one = false;
                    for (const pid_t process : testing::OurWebProcesses()) {
                        if (stopped.insert(process).second && ::kill(process, SIGSTOP) == 0) {
                            stopped_one = true;
                        }
                    }
                    if (stopped_one) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            testing::AppUnderTest app;
            app.form().Form_Load();
            const std::string failure = EngineNotStartedText(WebKitBrowser::kEngineStartLimit);
            const bool said =
                testing::RunUntil([&] { return app.form().Label2.Caption() == failure; },
                                  WebKitBrowser::kEngineStartLimit + std::chrono::seconds(10));
            std::fprintf(stderr, "stopped %zu web processes; the status line says: %s\n",
                         stopped.size(), app.form().Label2.Caption().c_str());
            testing::KillOurWebProcesses();
            std::_Exit(said && !stopped.empty() && !app.browser().EngineAnswered() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the status line says: The browser engine did not start");
}

}  // namespace
}  // namespace vistrel
