// The calling side of a capture handed to a running Vistrel.

#include "client/capture_handover.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "base/bus_names.h"
#include "capture/capture_place.h"
#include "system/session_bus.h"
#include "system/termination_signals.h"

namespace vistrel {

namespace {

using namespace service_names;

// GDBus checks incoming calls against this description, so OnCallerMethod can count on one of
// these two method names and a single string argument.
constexpr const char* kCallerInterfaceXml =
    "<node><interface name='org.gtk.private.CommandLine'>"
    "<method name='Print'><arg type='s' name='message' direction='in'/></method>"
    "<method name='PrintError'><arg type='s' name='message' direction='in'/></method>"
    "</interface></node>";

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

// One handed-over command line: the lines coming back, the status at the end.
struct Handover {
    GMainLoop* loop = nullptr;
    // Set by a line for either stream, even one that could not be written: it shows that the
    // service has begun, so the capture must not be run again here.
    bool printed = false;
    bool lines_lost = false;
    bool answered = false;
    std::optional<int> status;
    GErrorPtr failure;
};

void OnCallerMethod(GDBusConnection* /*connection*/, const char* /*sender*/, const char* /*path*/,
                    const char* /*interface*/, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
    auto& handover = *static_cast<Handover*>(data);
    const char* message = nullptr;
    // The & makes message point into parameters, so it is not freed here and is valid only while
    // parameters lives.
    g_variant_get(parameters, "(&s)", &message);
    std::FILE* stream = std::strcmp(method, "Print") == 0 ? stdout : stderr;
    // Flushing after each message brings a write error to light at once; only a loss on standard
    // output counts against the batch.
    const bool written = std::fputs(message, stream) >= 0 && std::fflush(stream) == 0;
    if (!written && stream == stdout) handover.lines_lost = true;
    handover.printed = true;
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void OnAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    auto& handover = *static_cast<Handover*>(data);
    GError* error = nullptr;
    const std::unique_ptr<GVariant, VariantUnref> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    handover.answered = true;
    if (reply) {
        int status = 0;
        g_variant_get(reply.get(), "(i)", &status);
        handover.status = status;
    } else {
        handover.failure.reset(error);
    }
    g_main_loop_quit(handover.loop);
}

// Nothing was begun: no Vistrel owns the name, or the one that does takes no command lines.
bool NobodyTook(const GError* error) {
    // Only an error sent back over the bus can be a refusal. A local one, such as a closed
    // connection, leaves open whether the batch had begun.
    if (!g_dbus_error_is_remote_error(error)) return false;
    const GCharPtr name(g_dbus_error_get_remote_error(error));
    for (const char* refusal :
         {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
          "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownObject",
          "org.freedesktop.DBus.Error.UnknownInterface"}) {
        if (std::strcmp(name.get(), refusal) == 0) return true;
    }
    return false;
}

}  // namespace

// Passes its gates in turn: a bus address and connection, an equal version string, a yes to
// DrawsAlike. Failing at any of them returns null, and the holder drops the connection; the two
// questions wait at most 5000 ms each.
GObjectPtr<GDBusConnection> CaptureServiceConnection() {
    const auto address = SessionBusAddress();
    if (!address) return nullptr;
    // As a message bus connection it says Hello to the bus and so gets the unique name that
    // HandCaptureOver sends along.
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // One variable serves all three calls: GLib wants it null on entry, and it still is, since
    // each failure returns before the next call.
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(
        g_dbus_connection_new_for_address_sync(address->c_str(), flags, nullptr, nullptr, &error));
    const GErrorPtr connect_failure(error);
    if (!bus) return nullptr;

    // Only a capture service of this very version takes the batch: the window's Vistrel, or
    // one of another version, leaves it to this process.
    GVariant* version = g_dbus_connection_call_sync(
        bus.get(), kAppId, kBatchesPath, kBatchesInterface, "Version", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    const GErrorPtr version_failure(error);
    if (version == nullptr) return nullptr;
    const char* running = nullptr;
    g_variant_get(version, "(&s)", &running);
    // The string points into version, so the comparison has to come before the unref.
    const bool same = std::strcmp(running, VISTREL_VERSION) == 0;
    g_variant_unref(version);
    if (!same) return nullptr;

    // Nor does one whose environment would draw the pages otherwise than this process would.
    GVariantBuilder environment;
    g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : ThisDrawingEnvironment()) {
        if (value) g_variant_builder_add(&environment, "{ss}", name.c_str(), value->c_str());
    }
    // g_variant_new consumes the builder and the call takes the floating variant, so neither is
    // released here.
    GVariant* alike = g_dbus_connection_call_sync(
        bus.get(), kAppId, kBatchesPath, kBatchesInterface, "DrawsAlike",
        g_variant_new("(a{ss})", &environment), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    const GErrorPtr alike_failure(error);
    if (alike == nullptr) return nullptr;
    gboolean draws_alike = FALSE;
    g_variant_get(alike, "(b)", &draws_alike);
    g_variant_unref(alike);
    if (draws_alike == FALSE) return nullptr;
    return bus;
}

std::optional<int> HandCaptureOver(GDBusConnection* bus, int argc, char** argv) {
    // A closed pipe on standard output is a failure to report, as in a batch of this process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
    Handover handover;
    handover.loop = loop.get();
    const std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info(
        g_dbus_node_info_new_for_xml(kCallerInterfaceXml, nullptr));
    static const GDBusInterfaceVTable vtable = {OnCallerMethod, nullptr, nullptr, {}};
    // Registered before the command line is sent, so that the first Print already finds its
    // object. On 0 nothing has been sent, and the caller can still capture by itself.
    const guint registration = g_dbus_connection_register_object(
        bus, kCallerPath, info->interfaces[0], &vtable, &handover, nullptr, nullptr);
    if (registration == 0) return std::nullopt;

    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    const GCharPtr folder(g_get_current_dir());
    // A byte string, because a folder name need not be valid UTF-8, as a D-Bus string must be; the
    // arguments below are packed the same way.
    g_variant_builder_add(&platform, "{sv}", "cwd", g_variant_new_bytestring(folder.get()));
    g_variant_builder_add(&platform, "{sv}", kCallerKey,
                          g_variant_new_string(g_dbus_connection_get_unique_name(bus)));
    g_variant_builder_add(&platform, "{sv}", kProgressKey,
                          g_variant_new_boolean(::isatty(STDERR_FILENO) != 0 ? TRUE : FALSE));
    GVariant* arguments =
        g_variant_new("(o@aay@a{sv})", kCallerPath, g_variant_new_bytestring_array(argv, argc),
                      g_variant_builder_end(&platform));
    // Not started by the bus for this: a capture needs no running Vistrel.
    g_dbus_connection_call(bus, kAppId, kObjectPath, "org.gtk.Application", "CommandLine",
                           arguments, G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           G_MAXINT, nullptr, OnAnswer, &handover);
    {
        // A signal cuts the batch short in the running Vistrel, as it would here: the pictures
        // in flight finished and their lines printed. A second one ends this process.
        bool signalled = false;
        const TerminationSignals termination([&] {
            // _Exit runs no destructors and flushes no streams, so the process ends at once even
            // with the loop still waiting.
            if (signalled) std::_Exit(kExitSomeFailed);
            signalled = true;
            g_dbus_connection_call(bus, kAppId, kBatchesPath, kBatchesInterface, "CutShort",
                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                                   nullptr, nullptr);
        });
        // The call has no timeout (G_MAXINT), so the loop runs until OnAnswer quits it. Had the
        // answer already come, that quit would be spent and the loop would never end, hence the
        // check.
        if (!handover.answered) g_main_loop_run(loop.get());
    }
    // The object holds a pointer to the local handover, so it has to go before this function
    // returns.
    g_dbus_connection_unregister_object(bus, registration);

    if (handover.failure) {
        // For example, ServiceUnknown with nothing printed gives none, and main goes on to the
        // full program; the same error after a printed line gives kExitSomeFailed, as a second run
        // could repeat work.
        if (!handover.printed && NobodyTook(handover.failure.get())) return std::nullopt;
        std::fprintf(stderr, "vistrel: the running Vistrel did not finish the batch: %s\n",
                     handover.failure->message);
        return kExitSomeFailed;
    }
    // Outranks the service's status: a batch that answered 0 still fails here when a line was
    // lost.
    if (handover.lines_lost) {
        std::fprintf(stderr,
                     "vistrel: the result lines could not all be written to standard output\n");
        return kExitSomeFailed;
    }
    return handover.status.value_or(kExitSomeFailed);
}

}  // namespace vistrel
