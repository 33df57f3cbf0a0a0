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
#include <string>
#include <thread>
#include <vector>

#include "support/gui/batch_pictures.h"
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

using Clock = std::chrono::steady_clock;
using Environment = std::map<std::string, std::optional<std::string>>;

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

class CaptureServiceGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // GLib's test bus takes the display away; the service draws on it.
        const char* display = g_getenv("DISPLAY");
        const std::string kept = display != nullptr ? display : "";
        g_test_dbus_up(bus_);
        if (display != nullptr) g_setenv("DISPLAY", kept.c_str(), TRUE);
        address_ = g_test_dbus_get_bus_address(bus_);
        watcher_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(watcher_, nullptr);
    }
    void TearDown() override {
        if (service_ > 0) {
            ::kill(service_, SIGKILL);
            ::waitpid(service_, nullptr, 0);
        }
        g_dbus_connection_close_sync(watcher_, nullptr, nullptr);
        g_object_unref(watcher_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    Environment Env() const {
        return {{"HOME", home_.Path().string()}, {"DBUS_SESSION_BUS_ADDRESS", address_}};
    }

    // Starts `vistrel --service`, ending after `idle_seconds` without work, and waits until it
    // owns its name.
    void StartService(int idle_seconds) {
        const std::string idle = std::to_string(idle_seconds);
        service_ = ::fork();
        ASSERT_GE(service_, 0);
        if (service_ == 0) {
            ::setenv("HOME", home_.Path().c_str(), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
            ::setenv("VISTREL_TEST_SERVICE_IDLE_SECONDS", idle.c_str(), 1);
            ::execl(VISTREL_PROGRAM, VISTREL_PROGRAM, "--service", nullptr);
            ::_exit(127);
        }
        started_ = Clock::now();
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (!ServiceOwnsName() && Clock::now() < limit) {
            ASSERT_FALSE(ServiceEnded()) << "the service ended before it owned its name";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(ServiceOwnsName());
    }

    bool ServiceOwnsName() {
        GVariant* reply = g_dbus_connection_call_sync(
            watcher_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.vistrel.Vistrel"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply == nullptr) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned != FALSE;
    }

    bool ServiceEnded() {
        if (service_ <= 0) return true;
        int status = 0;
        if (::waitpid(service_, &status, WNOHANG) != service_) return false;
        service_status_ = status;
        service_ = -1;
        return true;
    }

    TempDir home_;
    HttpServer server_;
    GTestDBus* bus_ = nullptr;
    GDBusConnection* watcher_ = nullptr;
    std::string address_;
    pid_t service_ = -1;
    int service_status_ = -1;
    Clock::time_point started_;
};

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
