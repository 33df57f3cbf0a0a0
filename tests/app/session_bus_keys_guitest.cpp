// One Vistrel in a desktop session: the real program on a private session bus (and a display of
// its own, for the windows each process shows and the keys sent to them). A second start opens
// its window in the first; a saved notice's buttons work through the bus as GNOME Shell presses
// them, also after the window that sent it closed; without a bus every start runs alone.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/glib_holders.h"
#include "support/gui/file_manager_interface.h"
#include "support/gui/gui_wait.h"
#include "support/gui/program_run.h"
#include "support/gui/x11_keys.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpServer;
using testing::RunningVistrel;
using testing::RunUntil;
using testing::TempDir;

// The shown windows of the program on the test's display, by their X11 ids: those of process
// `pid`, or of any.
std::vector<std::string> WindowsOf(std::optional<int> pid) {
    const std::string command = "xdotool search --all --onlyvisible" +
                                (pid ? " --pid " + std::to_string(*pid) : std::string()) +
                                " --name '^Vistrel !!$' 2>/dev/null";
    std::vector<std::string> ids;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string id(line);
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
            if (!id.empty()) ids.push_back(id);
        }
        ::pclose(pipe);
    }
    return ids;
}

// Waits until process `pid` shows `count` windows; false when it did not within `limit`.
bool WaitForWindows(int pid, std::size_t count, std::chrono::milliseconds limit = 60s) {
    return RunUntil([&] { return WindowsOf(pid).size() == count; }, limit);
}

bool PressKeys(const std::string& window, const std::string& keys) {
    return std::system(("xdotool key --window " + window + " " + keys).c_str()) == 0;
}

// As a window manager's close button does.
bool Close(const std::string& window) { return testing::AskToClose(std::stoul(window)); }

// What a saved notice asked the notification service to show, as GNOME Shell keeps it.
struct Notice {
    std::string application;
    std::string default_action;
    std::string default_target;  // GVariant text
    struct Button {
        std::string label;
        std::string action;
        std::string target;
    };
    std::vector<Button> buttons;
};

std::string VariantText(GVariant* value) {
    if (value == nullptr) return {};
    const GCharPtr text(g_variant_print(value, TRUE));
    g_variant_unref(value);
    return text.get();
}

constexpr char kNotificationsInterface[] = R"(
<node>
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
    </method>
    <method name="RemoveNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>)";

// A private session bus that can start Vistrel by its name, as an installed service file lets
// a desktop's bus do; a desktop of the test's own on it (the notification service GNOME Shell
// offers and a file manager); a default program for pictures that writes down what it opens.
class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root = root_.Path();
        for (const char* folder : {"home", "data/applications", "config", "cache", "bus"}) {
            fs::create_directories(root / folder);
        }
        // What the programs and the runs that the bus starts see.
        Set("HOME", root / "home");
        Set("XDG_DATA_HOME", root / "data");
        Set("XDG_CONFIG_HOME", root / "config");
        Set("XDG_CACHE_HOME", root / "cache");
        viewer_record_ = root / "opened";
        const fs::path viewer = root / "viewer.sh";
        testing::WriteFileBytes(
            viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + viewer_record_.string() + "'\n");
        ::chmod(viewer.c_str(), 0755);
        testing::WriteFileBytes(
            root / "data/applications/test-viewer.desktop",
            "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=" + viewer.string() +
                " %f\nMimeType=image/bmp;image/png;application/octet-stream;\n");
        testing::WriteFileBytes(root / "config/mimeapps.list",
                                "[Default Applications]\nimage/bmp=test-viewer.desktop\n"
                                "image/png=test-viewer.desktop\n"
                                "application/octet-stream=test-viewer.desktop\n");
        testing::WriteFileBytes(root / "bus/org.vistrel.Vistrel.service",
                                "[D-BUS Service]\nName=org.vistrel.Vistrel\nExec=" +
                                    testing::VistrelProgram() + " --gapplication-service\n");

        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_add_service_dir(bus_, (root / "bus").c_str());
        // The bus keeps the environment it starts with, for what it starts; the test's own
        // loses the display to it.
        const char* display = std::getenv("DISPLAY");
        const std::string display_name = display != nullptr ? display : "";
        g_test_dbus_up(bus_);
        if (!display_name.empty()) ::setenv("DISPLAY", display_name.c_str(), 1);
        desktop_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(desktop_, nullptr);
    }

    void TearDown() override {
        for (const guint registration : registrations_) {
            g_dbus_connection_unregister_object(desktop_, registration);
        }
        for (const guint owner : owners_) g_bus_unown_name(owner);
        if (desktop_ != nullptr) {
            g_dbus_connection_close_sync(desktop_, nullptr, nullptr);
            g_object_unref(desktop_);
        }
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        for (const auto& [name, value] : saved_environment_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    void Set(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_environment_.emplace(name,
                                   old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    fs::path Home() const { return root_.Path() / "home"; }

    // Offers the notification service and the file manager on the bus.
    void StartDesktop() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsInterface, nullptr);
        GDBusNodeInfo* file_manager =
            g_dbus_node_info_new_for_xml(testing::kFileManagerInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<SessionBusTest*>(data)->Answer(method, parameters);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        registrations_.push_back(g_dbus_connection_register_object(
            desktop_, "/org/gtk/Notifications", node->interfaces[0], &vtable, this, nullptr,
            nullptr));
        registrations_.push_back(g_dbus_connection_register_object(
            desktop_, "/org/freedesktop/FileManager1", file_manager->interfaces[0], &vtable, this,
            nullptr, nullptr));
        g_dbus_node_info_unref(node);
        g_dbus_node_info_unref(file_manager);
        int owned = 0;
        for (const char* name : {"org.gtk.Notifications", "org.freedesktop.FileManager1"}) {
            owners_.push_back(g_bus_own_name_on_connection(
                desktop_, name, G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const char*, gpointer count) { ++*static_cast<int*>(count); },
                nullptr, &owned, nullptr));
        }
        ASSERT_TRUE(RunUntil([&] { return owned == 2; }, 10s));
    }

    void Answer(const std::string& method, GVariant* parameters) {
        if (method == "AddNotification") {
            const char* application = nullptr;
            const char* id = nullptr;
            GVariant* fields = nullptr;
            g_variant_get(parameters, "(&s&s@a{sv})", &application, &id, &fields);
            Notice notice;
            notice.application = application;
            const char* action = nullptr;
            if (g_variant_lookup(fields, "default-action", "&s", &action)) {
                notice.default_action = action;
            }
            notice.default_target =
                VariantText(g_variant_lookup_value(fields, "default-action-target", nullptr));
            GVariant* buttons = g_variant_lookup_value(fields, "buttons", G_VARIANT_TYPE("aa{sv}"));
            for (gsize i = 0; buttons != nullptr && i < g_variant_n_children(buttons); ++i) {
                GVariant* button = g_variant_get_child_value(buttons, i);
                const char* label = "";
                const char* button_action = "";
                g_variant_lookup(button, "label", "&s", &label);
                g_variant_lookup(button, "action", "&s", &button_action);
                notice.buttons.push_back(
                    {label, button_action,
                     VariantText(g_variant_lookup_value(button, "target", nullptr))});
                g_variant_unref(button);
            }
            if (buttons != nullptr) g_variant_unref(buttons);
            g_variant_unref(fields);
            notices_.push_back(notice);
        } else if (method == "ShowItems") {
            GVariantIter* uris = nullptr;
            const char* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const char* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) shown_items_.emplace_back(uri);
            g_variant_iter_free(uris);
        }
    }

    // Activates `action` ("app.open-uri") with `target` as GNOME Shell does for a notification:
    // org.freedesktop.Application.ActivateAction on the application's name, which the bus
    // starts when nothing owns it. Empty when it was done, else the error.
    std::string ActivateAction(const std::string& action, const std::string& target) {
        const std::string name = action.substr(action.find('.') + 1);
        GVariantBuilder parameter;
        g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
        GVariant* target_value =
            g_variant_parse(nullptr, target.c_str(), nullptr, nullptr, nullptr);
        if (target_value == nullptr) return "no target: " + target;
        g_variant_builder_add(&parameter, "v", target_value);
        g_variant_unref(target_value);
        GVariantBuilder platform_data;
        g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
        struct Reply {
            bool done = false;
            std::string error;
        } reply;
        g_dbus_connection_call(
            desktop_, "org.vistrel.Vistrel", "/org/vistrel/Vistrel", "org.freedesktop.Application",
            "ActivateAction", g_variant_new("(sava{sv})", name.c_str(), &parameter, &platform_data),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<Reply*>(data);
                GError* error = nullptr;
                GVariant* value =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (value != nullptr) g_variant_unref(value);
                if (error != nullptr) {
                    answer->error = error->message;
                    g_error_free(error);
                }
                answer->done = true;
            },
            &reply);
        if (!RunUntil([&] { return reply.done; }, 90s)) return "no answer";
        return reply.error;
    }

    // The paths the default program for pictures was given, one a line.
    std::string Opened() const { return testing::ReadFileBytes(viewer_record_); }

    TempDir root_;
    std::map<std::string, std::optional<std::string>> saved_environment_;
    GTestDBus* bus_ = nullptr;
    GDBusConnection* desktop_ = nullptr;
    std::vector<guint> registrations_;
    std::vector<guint> owners_;
    fs::path viewer_record_;
    std::vector<Notice> notices_;
    std::vector<std::string> shown_items_;
};

TEST_F(SessionBusTest, ASecondStartOpensItsWindowInTheFirstAtTheAddressGiven) {
    // Pages that show they were opened by asking the server for a picture each.
    HttpServer server;
    TempDir pages;
    const auto write_page = [&](const std::string& name, const std::string& picture) {
        server.Serve(picture, "", "image/png");
        testing::WriteFileBytes(
            pages.Path() / name,
            "<!doctype html><title>" + name + "</title><img src=\"" + server.Url(picture) + "\">");
    };
    write_page("first.html", "/first.png");
    write_page("local page.html", "/local.png");
    RunningVistrel first({(pages.Path() / "first.html").string()}, {});
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(WaitForWindows(first.Pid(), 1)) << first.Err();
    EXPECT_TRUE(RunUntil([&] { return server.RequestCount("/first.png") > 0; }, 30s))
        << "the first window did not load its address";

    // A page named by a path relative to the second start's own working folder, which the
    // first does not share.
    const auto second = testing::RunVistrel({"local page.html"}, {}, 30s, pages.Path().string());
    EXPECT_TRUE(second.exited && second.exit_status == 0) << second.err;
    EXPECT_TRUE(second.err.empty()) << second.err;
    EXPECT_TRUE(WaitForWindows(first.Pid(), 2)) << first.Err();
    EXPECT_TRUE(RunUntil([&] { return server.RequestCount("/local.png") > 0; }, 30s))
        << "the second window did not load its address";

    // Without an address: a window at the start page, the third of the first process.
    const auto third = testing::RunVistrel({}, {}, 30s);
    EXPECT_TRUE(third.exited && third.exit_status == 0) << third.err;
    EXPECT_TRUE(WaitForWindows(first.Pid(), 3)) << first.Err();

    // Each window is its own: closing one leaves the others, and the process, running.
    const auto windows = WindowsOf(first.Pid());
    ASSERT_EQ(windows.size(), 3u);
    ASSERT_TRUE(Close(windows[0]));
    EXPECT_TRUE(WaitForWindows(first.Pid(), 2)) << first.Err();
    EXPECT_FALSE(first.WaitForExit(1s).has_value()) << "the process ended with one window";
}

TEST_F(SessionBusTest, TheNoticesButtonsWorkThroughTheBusAfterItsWindowClosed) {
    StartDesktop();
    const fs::path user_folder = Home() / "Vistrel";
    {
        RunningVistrel program({}, {});
        ASSERT_TRUE(WaitForWindows(program.Pid(), 1)) << program.Err();
        const std::string window = WindowsOf(program.Pid()).front();
        // Time for the start page to load, as a user would give it.
        testing::RunFor(2s);
        ASSERT_TRUE(PressKeys(window, "ctrl+s"));
        ASSERT_TRUE(RunUntil([&] { return !notices_.empty(); }, 60s)) << "no notice came\n"
                                                                      << program.Err();
        ASSERT_TRUE(Close(window));
        const auto status = program.WaitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "the program did not end with its window";
        EXPECT_EQ(*status, 0) << program.Err();
    }
    const Notice notice = notices_.back();
    EXPECT_EQ(notice.application, "org.vistrel.Vistrel");
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(user_folder)) {
        if (entry.is_regular_file()) pictures.push_back(entry.path());
    }
    ASSERT_EQ(pictures.size(), 1u);
    const std::string picture = pictures.front().string();
    const GCharPtr picture_uri(g_filename_to_uri(picture.c_str(), nullptr, nullptr));

    struct Press {
        std::string what;
        std::string action;
        std::string target;
    };
    std::vector<Press> presses;
    for (const Notice::Button& button : notice.buttons) {
        presses.push_back({button.label, button.action, button.target});
    }
    presses.push_back({"the notice itself", notice.default_action, notice.default_target});
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].what, "Open Picture");
    EXPECT_EQ(presses[1].what, "Open Folder");

    int opened = 0;
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        // Nothing owns the name now (or a run the bus started for an earlier press does).
        EXPECT_EQ(ActivateAction(press.action, press.target), "");
        if (press.what == "Open Folder") {
            EXPECT_TRUE(RunUntil([&] { return !shown_items_.empty(); }, 30s));
            EXPECT_EQ(shown_items_, std::vector<std::string>{picture_uri.get()});
        } else {
            ++opened;
            std::string expected;
            for (int i = 0; i < opened; ++i) expected += picture + "\n";
            EXPECT_TRUE(RunUntil([&] { return Opened() == expected; }, 30s)) << Opened();
        }
    }
    // The runs the bus started opened no window.
    EXPECT_TRUE(WindowsOf(std::nullopt).empty());
}

TEST(SessionBusAbsentTest, WithoutABusEveryStartRunsAloneAsBefore) {
    TempDir home;
    const std::map<std::string, std::optional<std::string>> environment{
        {"HOME", home.Path().string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.File("no-bus")},
    };
    RunningVistrel first({}, environment);
    RunningVistrel second({}, environment);
    ASSERT_TRUE(WaitForWindows(first.Pid(), 1)) << first.Err();
    ASSERT_TRUE(WaitForWindows(second.Pid(), 1)) << second.Err();
    EXPECT_FALSE(second.WaitForExit(1s).has_value()) << second.Err();
    // Nothing said about the missing bus by the program itself (the engine's web processes say
    // they miss the accessibility bus, as on any machine without one).
    for (const RunningVistrel* program : {&first, &second}) {
        std::string said = program->Err();
        for (std::size_t at = 0;
             (at = said.find("Can't connect to a11y bus")) != std::string::npos;) {
            said.erase(at, said.find('\n', at) - at);
        }
        EXPECT_EQ(said.find("vistrel"), std::string::npos) << program->Err();
        EXPECT_EQ(said.find("Vistrel"), std::string::npos) << program->Err();
        EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << program->Err();
    }
}

}  // namespace
}  // namespace vistrel
