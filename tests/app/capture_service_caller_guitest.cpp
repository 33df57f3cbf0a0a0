// What the service does for the process that handed it a batch beyond the lines: a caller that
// goes away (killed, its bus connection gone) ends its batch.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/decoded_picture.h"
#include "support/gui/batch_pictures.h"
#include "support/gui/capture_service_bus.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::ExpectMarkerPicture;
using testing::FolderEntries;
using testing::HttpServer;
using testing::MarkerPage;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunVistrel;
using testing::TempDir;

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

}  // namespace
}  // namespace vistrel
