// `vistrel --capture` handed to a running `vistrel --service` on a private session bus: the same
// lines, status and files as the capture in the caller's own process; the service's end after
// its idle time; no bus activation and nothing extra where no Vistrel runs.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gui/batch_pictures.h"
#include "support/gui/capture_service_bus.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/window_session_pages.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::ExpectMarkerPicture;
using testing::HttpServer;
using testing::MarkerPage;
using testing::OurLines;
using testing::ProgramRun;
using testing::RunVistrel;
using testing::TempDir;

// Every file under `folder`, by its path there, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(file), {});
    }
    return files;
}

class CaptureServiceGuiTest : public testing::CaptureServiceBusTest {};

TEST_F(CaptureServiceGuiTest, HandedOverCapturesGiveTheLinesStatusAndFilesOfLocalOnes) {
    server_.Serve("/one.html", MarkerPage("One", "#ff0000", 2000));
    server_.Serve("/two.html", MarkerPage("Two", "#0000ff", 3000));
    server_.Serve("/three.html", MarkerPage("One", "#00ff00", 1500));
    // An address on a port nothing listens on: the one of a server that has just stopped.
    const std::string refused = [] {
        const HttpServer gone;
        return gone.Url("/nothing.html");
    }();
    const std::string one = server_.Url("/one.html");
    const std::string two = server_.Url("/two.html");
    const std::string three = server_.Url("/three.html");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::size_t files;  // the two each folder starts with, and the pictures
    };
    const std::vector<Case> cases = {
        {"a folder given relative to the caller", {"-o", "out/pages", one, two}, 0, 4},
        {"a named file", {"-o", "shot.jpg", "-q", "80", one}, 0, 3},
        {"a failing page's status", {"-o", "out", one, refused}, 1, 3},
        {"names of one title", {"-t", "bmp", "-o", ".", one, three, two}, 0, 5},
        {"--jobs 3", {"-j", "3", "-o", "out", one, two}, 0, 4},
        {"a file address relative to the caller", {"-o", "out", "page.html"}, 0, 3},
        {"a named file that exists", {"-o", "kept.png", one}, 1, 2},
    };
    StartService(600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir local;
        const TempDir served;
        for (const TempDir* folder : {&local, &served}) {
            std::ofstream(folder->Path() / "page.html") << MarkerPage("File", "#ff00ff", 1200);
            std::ofstream(folder->Path() / "kept.png") << "not replaced";
        }
        std::vector<std::string> arguments = {"--capture", "--local"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun here =
            RunVistrel(arguments, Env(), std::chrono::seconds(120), local.Path().string());
        arguments.erase(arguments.begin() + 1);
        // Without a display of its own: the caller cannot draw, only the service can.
        Environment no_display = Env();
        no_display["DISPLAY"] = std::nullopt;
        no_display["WAYLAND_DISPLAY"] = std::nullopt;
        const ProgramRun there =
            RunVistrel(arguments, no_display, std::chrono::seconds(120), served.Path().string());
        ASSERT_TRUE(here.exited && there.exited) << here.err << there.err;
        EXPECT_EQ(here.exit_status, c.status) << here.err;
        EXPECT_EQ(there.exit_status, here.exit_status) << there.err;
        EXPECT_EQ(there.out, here.out);
        EXPECT_EQ(OurLines(there.err), OurLines(here.err));
        const auto files = FilesUnder(served.Path());
        const auto local_files = FilesUnder(local.Path());
        EXPECT_EQ(files.size(), c.files);
        ASSERT_EQ(files.size(), local_files.size());
        for (const auto& [name, bytes] : local_files) {
            const auto served_file = files.find(name);
            ASSERT_NE(served_file, files.end()) << name;
            EXPECT_TRUE(served_file->second == bytes) << name << " differs";
        }
    }
    // The pictures are the pages'.
    const TempDir served;
    const ProgramRun run = RunVistrel({"--capture", "-o", "o", one, two}, Env(),
                                      std::chrono::seconds(120), served.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ExpectMarkerPicture((served.Path() / "o/One.PNG").string(), 0xff0000, 2000);
    ExpectMarkerPicture((served.Path() / "o/Two.PNG").string(), 0x0000ff, 3000);
    EXPECT_FALSE(ServiceEnded());
}

// The service draws each batch in a session and beside web processes it started ahead: the
// batch after one whose page set a cookie must not see it, and a page finds the history of a
// fresh view, as in a capture of the caller's own.
TEST_F(CaptureServiceGuiTest, EachHandedOverBatchDrawsInASessionOfItsOwn) {
    // Red once the page has seen its cookie, green where its history holds more than itself,
    // blue otherwise; it sets the cookie as it goes.
    server_.Serve("/cookie.html",
                  "<!doctype html><html><head><title>Cookie</title></head><body style='margin:0'>"
                  "<div id=mark style='width:1200px;height:900px'></div><script>"
                  "const seen = document.cookie.includes('seen=1');"
                  "document.getElementById('mark').style.background = seen ? '#ff0000' : "
                  "history.length == 1 ? '#0000ff' : '#00ff00';"
                  "document.cookie = 'seen=1; max-age=3600; path=/';</script></body></html>");
    StartService(60);
    const TempDir served;
    for (int batch = 0; batch < 3; ++batch) {
        // Time for the service to start its next session and web process, which this batch
        // then draws in.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string name = "b" + std::to_string(batch) + ".png";
        const ProgramRun run = RunVistrel({"--capture", "-o", name, server_.Url("/cookie.html")},
                                          Env(), std::chrono::seconds(120), served.Path().string());
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const auto picture = testing::DecodePicture((served.Path() / name).string());
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(testing::Rgb(*picture, 600, 450), 0x0000ffU) << "batch " << batch;
    }
    // Within one batch the pages share their session, as the local batch's do.
    const ProgramRun run = RunVistrel(
        {"--capture", "-o", "same", server_.Url("/cookie.html"), server_.Url("/cookie.html")},
        Env(), std::chrono::seconds(120), served.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // One view: the lines come in the order of the pages.
    std::vector<std::string> paths;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        paths.push_back((served.Path() / testing::Fields(line).at(1)).string());
    }
    ASSERT_EQ(paths.size(), 2U) << run.out;
    const auto first = testing::DecodePicture(paths[0]);
    const auto second = testing::DecodePicture(paths[1]);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(testing::Rgb(*first, 600, 450), 0x0000ffU);
    EXPECT_EQ(testing::Rgb(*second, 600, 450), 0xff0000U);
    EXPECT_FALSE(ServiceEnded());
}

// A caller in another time zone gets the page as its own process draws it: the service, whose
// pages would see its own zone, leaves the capture to it.
TEST_F(CaptureServiceGuiTest, ACallerWhoseEnvironmentDrawsOtherwiseCapturesItself) {
    // Blue in Tokyo's time zone, red elsewhere.
    server_.Serve("/zone.html",
                  "<!doctype html><html><head><title>Zone</title></head><body style='margin:0'>"
                  "<div id=mark style='width:1200px;height:900px'></div><script>"
                  "document.getElementById('mark').style.background = "
                  "new Date(2026, 0, 1).getTimezoneOffset() == -540 ? '#0000ff' : '#ff0000';"
                  "</script></body></html>");
    ASSERT_EQ(g_getenv("TZ"), nullptr) << "the service must run in another time zone";
    StartService(60);
    const TempDir served;
    Environment in_tokyo = Env();
    in_tokyo["TZ"] = "Asia/Tokyo";
    const ProgramRun run = RunVistrel({"--capture", "-o", "zone.png", server_.Url("/zone.html")},
                                      in_tokyo, std::chrono::seconds(120), served.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto picture = testing::DecodePicture((served.Path() / "zone.png").string());
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(testing::Rgb(*picture, 600, 450), 0x0000ffU);
    // Without a display of its own the caller cannot draw, and says so; the service did not
    // take it either.
    in_tokyo["DISPLAY"] = std::nullopt;
    const ProgramRun no_display =
        RunVistrel({"--capture", "-o", "zone2.png", server_.Url("/zone.html")}, in_tokyo,
                   std::chrono::seconds(120), served.Path().string());
    EXPECT_EQ(no_display.exit_status, 1);
    EXPECT_NE(no_display.err.find("Cannot open the display"), std::string::npos) << no_display.err;
    EXPECT_FALSE(std::filesystem::exists(served.Path() / "zone2.png"));
    EXPECT_FALSE(ServiceEnded());
}

TEST_F(CaptureServiceGuiTest, ServiceEndsAfterItsIdleTimeAndIsNotStartedAgainForACapture) {
    server_.Serve("/one.html", MarkerPage("One", "#ff0000", 1000));
    StartService(3);
    const TempDir served;
    const ProgramRun run = RunVistrel({"--capture", "-o", "out", server_.Url("/one.html")}, Env(),
                                      std::chrono::seconds(120), served.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto work_ended = Clock::now();
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!ServiceEnded() && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ServiceEnded()) << "still running a minute after its work";
    EXPECT_GE(Clock::now() - work_ended, std::chrono::seconds(3));
    ASSERT_TRUE(WIFEXITED(service_status_));
    EXPECT_EQ(WEXITSTATUS(service_status_), 0);

    // No Vistrel on the bus: the capture is the caller's, with nothing said about the bus, and
    // nothing started on it.
    const ProgramRun local = RunVistrel({"--capture", "-o", "out", server_.Url("/one.html")}, Env(),
                                        std::chrono::seconds(120), served.Path().string());
    EXPECT_EQ(local.exit_status, 0) << local.err;
    EXPECT_TRUE(OurLines(local.err).empty()) << local.err;
    EXPECT_EQ(local.err.find("bus"), std::string::npos) << local.err;
    EXPECT_FALSE(ServiceOwnsName());
}

// Whoever else owns the name (the window's Vistrel, another program) is not asked to capture:
// only a capture service of this version takes a batch, and the caller draws it otherwise.
TEST_F(CaptureServiceGuiTest, ANameOwnerThatIsNoCaptureServiceLeavesTheCaptureToTheCaller) {
    server_.Serve("/one.html", MarkerPage("One", "#00ff00", 1000));
    // An application of that name that reads no command lines, as a window's is: asked to run
    // one anyway, GLib answers with status 1 and nothing done.
    GApplication* other = g_application_new("org.vistrel.Vistrel", G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    ASSERT_TRUE(g_application_register(other, nullptr, &error)) << error->message;
    ASSERT_TRUE(ServiceOwnsName());

    const TempDir folder;
    const ProgramRun run = RunVistrel({"--capture", "-o", "out", server_.Url("/one.html")}, Env(),
                                      std::chrono::seconds(120), folder.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(OurLines(run.err).empty()) << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 1u) << run.out;
    ExpectMarkerPicture((folder.Path() / "out" / "One.PNG").string(), 0x00FF00u, 1000);
    g_object_unref(other);
}

// The service is the session's one Vistrel: a start of the window while it runs hands its
// request to it, which opens the window (its start-up makes the program's folders).
TEST_F(CaptureServiceGuiTest, AWindowAskedForWhileTheServiceRunsOpensInIt) {
    StartService(600);
    const std::filesystem::path app_files = home_.Path() / "Vistrel" / "AppFiles";
    ASSERT_FALSE(std::filesystem::exists(app_files));
    const ProgramRun window = RunVistrel({}, Env(), std::chrono::seconds(60));
    ASSERT_TRUE(window.exited);
    EXPECT_EQ(window.exit_status, 0) << window.err;
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(app_files) && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(std::filesystem::exists(app_files));
    EXPECT_FALSE(ServiceEnded());
}

// A window in the service logs in; a capture handed over with --window-session draws the
// logged-in page from a copy of the window's data, which is gone once the batch has ended.
TEST_F(CaptureServiceGuiTest, AHandedOverCaptureWithTheWindowSessionDrawsTheWindowsLogin) {
    const TempDir temporary;
    const TempDir out;
    g_unsetenv("XDG_DATA_HOME");
    g_unsetenv("XDG_CACHE_HOME");
    // The service's, which it inherits.
    g_setenv("TMPDIR", temporary.Path().c_str(), TRUE);
    testing::ServeAccountSite(server_);
    StartService(600);
    const ProgramRun window = RunVistrel({server_.Url("/login")}, Env(), std::chrono::seconds(60));
    ASSERT_TRUE(window.exited);
    ASSERT_EQ(window.exit_status, 0) << window.err;
    const fs::path data = home_.Path() / ".local" / "share" / "vistrel";
    ASSERT_TRUE(testing::WaitForLoginCookie((data / "cookies.sqlite").string()));
    ASSERT_TRUE(testing::WaitForStoredItem(data.string()));

    for (const bool window_session : {true, false}) {
        SCOPED_TRACE(window_session);
        const std::string picture = out.File(window_session ? "in.png" : "out.png");
        std::vector<std::string> arguments = {"--capture", "-o", picture};
        if (window_session) arguments.emplace_back("--window-session");
        arguments.push_back(server_.Url("/account"));
        const ProgramRun run = RunVistrel(arguments, Env(), std::chrono::seconds(120));
        ASSERT_TRUE(run.exited);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(testing::AccountMarksIn(picture),
                  window_session ? testing::kLoggedInMarks : testing::kLoggedOutMarks);
        for (const auto& left : fs::recursive_directory_iterator(temporary.Path())) {
            ADD_FAILURE() << "left behind in the temporary folder: " << left.path();
        }
    }
    EXPECT_FALSE(ServiceEnded());
}

TEST_F(CaptureServiceGuiTest, ASecondServiceLeavesTheFirstAndNoBusMeansNoService) {
    StartService(600);
    const ProgramRun second = RunVistrel({"--service"}, Env(), std::chrono::seconds(60));
    ASSERT_TRUE(second.exited);
    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_NE(second.err.find("already runs"), std::string::npos) << second.err;
    EXPECT_FALSE(ServiceEnded());

    const ProgramRun no_bus = RunVistrel({"--service"},
                                         {{"HOME", home_.Path().string()},
                                          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                          {"XDG_RUNTIME_DIR", home_.Path().string()}},
                                         std::chrono::seconds(60));
    ASSERT_TRUE(no_bus.exited);
    EXPECT_EQ(no_bus.exit_status, 1);
    EXPECT_NE(no_bus.err.find("session bus"), std::string::npos) << no_bus.err;
}

}  // namespace
}  // namespace vistrel
