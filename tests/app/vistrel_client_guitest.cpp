// The small `vistrel` users start: it hands a capture to a running Vistrel without loading the
// toolkit or the engine, and says so plainly when the whole program it becomes otherwise is
// missing.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/bus_names.h"
#include "base/glib_holders.h"
#include "support/gui/capture_service_bus.h"
#include "support/gui/program_run.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace service_names;
using testing::ProgramRun;
using testing::RunVistrel;
using testing::TempDir;

// The order of the two interfaces matters: the constructor picks them by index, 0 for kBatchesPath
// and 1 for kObjectPath. The command line travels as aay, an array of byte strings, so an argument
// need not be valid UTF-8.
constexpr const char* kFakeServiceXml =
    "<node>"
    "<interface name='org.vistrel.Vistrel.Batches'>"
    "<method name='Version'><arg type='s' name='version' direction='out'/></method>"
    "<method name='DrawsAlike'><arg type='a{ss}' name='environment' direction='in'/>"
    "<arg type='b' name='alike' direction='out'/></method>"
    "</interface>"
    "<interface name='org.gtk.Application'>"
    "<method name='CommandLine'><arg type='o' name='path' direction='in'/>"
    "<arg type='aay' name='arguments' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/>"
    "<arg type='i' name='exit_status' direction='out'/></method>"
    "</interface></node>";

// Not 0, so a caller that ends with it has passed on the service's status rather than a plain
// success of its own.
constexpr int kFakeStatus = 3;
constexpr const char* kFakeLine = "a line from the service\n";

// GDBusNodeInfo is reference counted by GLib, so unique_ptr has to give up its reference instead
// of calling delete.
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

// A capture service that owns the application's name and answers a handed-over command line
// only once it has looked at the caller's memory map: what the caller has loaded by the time
// it waits for its batch. It sends one line back, then its own status.
class FakeService {
public:
    // The message-bus flag makes GDBus register with the bus daemon and get a unique name, without
    // which the RequestName call below would be refused. The connection is private to this object,
    // so closing it disturbs no other user of the bus.
    explicit FakeService(const std::string& address)
        : connection_(g_dbus_connection_new_for_address_sync(
              address.c_str(),
              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, nullptr)),
          info_(g_dbus_node_info_new_for_xml(kFakeServiceXml, nullptr)) {
        // One handler serves both objects. The getter and setter stay null because the XML
        // declares no properties.
        static const GDBusInterfaceVTable vtable = {OnMethod, nullptr, nullptr, {}};
        batches_ = g_dbus_connection_register_object(
            connection_.get(), kBatchesPath, info_->interfaces[0], &vtable, this, nullptr, nullptr);
        application_ = g_dbus_connection_register_object(
            connection_.get(), kObjectPath, info_->interfaces[1], &vtable, this, nullptr, nullptr);
        // The name is asked for last: whoever sees it on the bus already finds both objects
        // registered.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kAppId, 0u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            guint answer = 0;
            g_variant_get(reply, "(u)", &answer);
            // With flags 0 a name that is already taken puts this connection in the queue and the
            // answer is 2, so owns_name_ stays false. It also stays false when the call fails.
            owns_name_ = answer == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            g_variant_unref(reply);
        }
    }
    // The registrations hold a raw pointer to this object, so they go before its members do.
    // Closing the connection then makes the bus release the name.
    ~FakeService() {
        g_dbus_connection_unregister_object(connection_.get(), batches_);
        g_dbus_connection_unregister_object(connection_.get(), application_);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
    // A copy would share registrations whose callbacks still point at the first object.
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    bool OwnsName() const { return owns_name_; }
    // The caller's /proc/PID/maps while it waited; empty until a command line came.
    const std::string& CallersMaps() const { return callers_maps_; }
    // Entry 0 comes before the arguments the caller was given, so comparisons start at entry 1.
    // Empty until a command line came.
    const std::vector<std::string>& CallersArguments() const { return callers_arguments_; }

private:
    // GDBus runs this in the main context that was the thread's default at registration, so that
    // context must be iterated while a caller waits. GDBus itself turns away methods the XML
    // doesn't declare, so whatever is neither Version nor DrawsAlike is CommandLine. Each path
    // answers the invocation exactly once.
    static void OnMethod(GDBusConnection* connection, const char* sender, const char* /*path*/,
                         const char* /*interface*/, const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeService*>(data);
        if (std::string(method) == "Version") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(s)", VISTREL_VERSION));
            return;
        }
        // Says yes to any environment without reading it.
        if (std::string(method) == "DrawsAlike") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
            return;
        }
        const char* caller_path = nullptr;
        GVariant* arguments = nullptr;
        // The & borrows the path from parameters, so it isn't freed. Each @ yields a new
        // reference, which is why arguments is released below. The null skips the platform data.
        g_variant_get(parameters, "(&o@aay@a{sv})", &caller_path, &arguments, nullptr);
        gsize count = 0;
        // Only the outer array is allocated here; the strings still lie inside arguments. They are
        // copied into the member before either is freed.
        const char** given = g_variant_get_bytestring_array(arguments, &count);
        self.callers_arguments_.assign(given, given + count);
        g_free(static_cast<void*>(given));
        g_variant_unref(arguments);

        // The caller is still waiting for its reply, so its process exists and the id can't have
        // passed to another one. If the lookup fails, callers_maps_ stays empty and the test's
        // search for the program's path fails.
        GVariant* pid = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (pid != nullptr) {
            guint id = 0;
            g_variant_get(pid, "(u)", &id);
            g_variant_unref(pid);
            std::ifstream maps("/proc/" + std::to_string(id) + "/maps");
            std::ostringstream text;
            text << maps.rdbuf();
            self.callers_maps_ = text.str();
        }
        // Messages from one sender arrive in order: the line comes before the status.
        g_dbus_connection_call(connection, sender, caller_path, "org.gtk.private.CommandLine",
                               "Print", g_variant_new("(s)", kFakeLine), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        // This reply ends the caller's wait, so everything recorded about the caller has to be
        // stored before it.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", kFakeStatus));
    }

    GObjectPtr<GDBusConnection> connection_;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info_;
    guint batches_ = 0;
    guint application_ = 0;
    bool owns_name_ = false;
    std::string callers_maps_;
    std::vector<std::string> callers_arguments_;
};

class VistrelClientGuiTest : public testing::CaptureServiceBusTest {};

TEST_F(VistrelClientGuiTest, HandsACaptureOverWithoutLoadingTheToolkitOrTheEngine) {
    // Must own the name before the program starts, or there would be no running service to hand
    // the capture to.
    const FakeService service(address_);
    ASSERT_TRUE(service.OwnsName());
    const std::vector<std::string> arguments = {"--capture", "-o", "out",
                                                server_.Url("/page.html")};
    const ProgramRun run = RunVistrel(arguments, Env());
    ASSERT_TRUE(run.exited) << run.err;
    // Status and output must both be the fake's: 3 and its single line, with nothing added on
    // standard error.
    EXPECT_EQ(run.exit_status, kFakeStatus) << run.err;
    EXPECT_EQ(run.out, kFakeLine);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(service.CallersArguments().size(), arguments.size() + 1);
    EXPECT_EQ(std::vector<std::string>(service.CallersArguments().begin() + 1,
                                       service.CallersArguments().end()),
              arguments);

    const std::string& maps = service.CallersMaps();
    // Read while the caller ran, before it could become anything else: it is `vistrel` itself,
    // with the libraries it needs.
    ASSERT_NE(maps.find(fs::canonical(testing::VistrelProgram()).string()), std::string::npos)
        << maps;
    // Together with the check above, this proves the map was really read. An empty map would pass
    // the loop below without testing anything.
    ASSERT_NE(maps.find("/libgio-2.0.so"), std::string::npos) << maps;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        for (const char* heavy : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libsoup",
                                  "libcairo", "libpango"}) {
            // A substring match covers whole families: "libgdk" finds libgdk_pixbuf as well as
            // libgdk itself.
            EXPECT_EQ(line.find(heavy), std::string::npos) << line;
        }
    }
}

// Where the whole program is missing (a `vistrel` copied out of its installation), the
// command lines it would run end with a plain message and status 1, whatever they ask.
TEST(VistrelClientAloneTest, WithoutTheWholeProgramSaysSoAndFails) {
    const TempDir folder;
    const fs::path alone = folder.Path() / "bin" / "vistrel";
    fs::create_directories(alone.parent_path());
    // Only the one file is copied, so nothing lies at the relative place where it looks for the
    // whole program.
    fs::copy_file(testing::VistrelProgram(), alone);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"--capture", "--local", "example.org"}, {"--version"}}) {
        // The array only borrows its strings, and GSubprocess needs the closing null to find its
        // end.
        std::vector<const char*> argv{alone.c_str()};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        const GObjectPtr<GSubprocess> process(
            g_subprocess_newv(argv.data(),
                              static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                            G_SUBPROCESS_FLAGS_STDERR_PIPE),
                              &error));
        // Takes ownership of the error, which is set just when process is null, so the message
        // below is read only in that case.
        const GErrorPtr failure(error);
        ASSERT_TRUE(process) << failure->message;
        char* out = nullptr;
        char* err = nullptr;
        // Drains both pipes and waits for the end, which the exit getters below require.
        ASSERT_TRUE(
            g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, &err, nullptr));
        const GCharPtr out_owner(out);
        const GCharPtr err_owner(err);
        ASSERT_TRUE(g_subprocess_get_if_exited(process.get()));
        EXPECT_EQ(g_subprocess_get_exit_status(process.get()), kExitSomeFailed);
        EXPECT_STREQ(out, "");
        // The path is the build's (by default ../libexec/vistrel/vistrel from bin), beside the
        // copy.
        const std::string message = err;
        // The temporary folder may be reached through a symbolic link, so its canonical path is
        // compared.
        const std::string start = "vistrel: cannot start " + fs::canonical(folder.Path()).string();
        const std::string end = "/vistrel: No such file or directory.\n";
        EXPECT_EQ(message.rfind(start, 0), 0U) << message;
        // The size is tested first because the subtraction is unsigned and would wrap round for a
        // message shorter than the ending.
        EXPECT_TRUE(message.size() > end.size() &&
                    message.compare(message.size() - end.size(), end.size(), end) == 0)
            << message;
    }
}

}  // namespace
}  // namespace vistrel
