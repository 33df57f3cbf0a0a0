// The running side: `vistrel --service`, capturing for the command lines handed to it.

#include "app/capture_service.h"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/capture_batch.h"
#include "app/command_line.h"
#include "app/warm_views.h"
#include "app/window_application.h"
#include "base/glib_holders.h"
#include "base/task.h"
#include "capture/capture_place.h"
#include "system/termination_signals.h"
#include "toolkit/resources.h"

namespace vistrel {

namespace {

using namespace service_names;

// How long the service waits for work before it ends.
constexpr std::chrono::seconds kServiceIdleTime{60};

constexpr const char* kBatchesXml =
    "<node><interface name='org.vistrel.Vistrel.Batches'>"
    "<method name='CutShort'/>"
    "<method name='Version'><arg type='s' name='version' direction='out'/></method>"
    "<method name='DrawsAlike'><arg type='a{ss}' name='environment' direction='in'/>"
    "<arg type='b' name='alike' direction='out'/></method>"
    "</interface></node>";

struct FileClose {
    // The stream's own closer, as its holder's deleter.
    void operator()(std::FILE* file) const {
        std::fclose(file);  // NOLINT(cppcoreguidelines-owning-memory)
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

// Tests give the service a shorter wait.
std::chrono::milliseconds IdleTime() {
    if (const char* seconds = g_getenv("VISTREL_TEST_SERVICE_IDLE_SECONDS")) {
        return std::chrono::milliseconds(std::atol(seconds) * 1000);
    }
    return kServiceIdleTime;
}

// A stream whose text goes to the caller's standard output or error.
class CallerStream {
public:
    CallerStream(GApplicationCommandLine* line, bool error) : line_(line), error_(error) {}

    // The caller has gone: its lines go nowhere, and no call is made for them.
    void Silence() { silent_ = true; }

    FilePtr Open() {
        const cookie_io_functions_t functions = {nullptr, &CallerStream::Write, nullptr, nullptr};
        FilePtr file(fopencookie(this, "w", functions));
        if (file) std::setvbuf(file.get(), nullptr, _IOLBF, BUFSIZ);
        return file;
    }

private:
    static ssize_t Write(void* cookie, const char* bytes, size_t size) {
        const auto& stream = *static_cast<CallerStream*>(cookie);
        if (stream.silent_) return static_cast<ssize_t>(size);
        // The bus carries text: a name that is no UTF-8 is shown as near as it can be.
        const GCharPtr text(g_utf8_make_valid(bytes, static_cast<gssize>(size)));
        if (stream.error_) {
            g_application_command_line_printerr(stream.line_, "%s", text.get());
        } else {
            g_application_command_line_print(stream.line_, "%s", text.get());
        }
        return static_cast<ssize_t>(size);
    }

    GApplicationCommandLine* line_;
    bool error_;
    bool silent_ = false;
};

// The batch of one caller, from its command line to its status.
struct Caller {
    explicit Caller(GApplicationCommandLine* command_line)
        : line(GObjectPtr<GApplicationCommandLine>(
              G_APPLICATION_COMMAND_LINE(g_object_ref(command_line)))),
          out_stream(command_line, false),
          err_stream(command_line, true),
          out(out_stream.Open()),
          err(err_stream.Open()) {}
    ~Caller() {
        if (watch != 0) g_bus_unwatch_name(watch);
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // The caller has left the bus (killed, or its connection lost): the batch is cut short as
    // it would have asked, and what is still said goes nowhere.
    void Gone() {
        out_stream.Silence();
        err_stream.Silence();
        interrupt.CutShort();
    }

    GObjectPtr<GApplicationCommandLine> line;
    CallerStream out_stream;
    CallerStream err_stream;
    FilePtr out;
    FilePtr err;
    std::string sender;
    std::optional<CommandLine> command;
    BatchInterrupt interrupt;
    // The caller's standard error is a terminal: the batch shows its progress line there.
    bool terminal = false;
    // The watch on the caller's unique name; 0 for none.
    guint watch = 0;
    int status = kExitSomeFailed;
    Job job;
};

class CaptureService {
public:
    explicit CaptureService(Glib::RefPtr<Gtk::Application> app) : app_(std::move(app)) {}
    ~CaptureService() {
        if (registration_ != 0)
            g_dbus_connection_unregister_object(connection_.get(), registration_);
    }
    CaptureService(const CaptureService&) = delete;
    CaptureService& operator=(const CaptureService&) = delete;

    // Offers the callers' way to cut their batches short.
    void Offer(GDBusConnection* connection) {
        connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
        info_.reset(g_dbus_node_info_new_for_xml(kBatchesXml, nullptr));
        static const GDBusInterfaceVTable vtable = {
            &CaptureService::OnMethod, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection, kBatchesPath, info_->interfaces[0], &vtable, this, nullptr, nullptr);
    }

    // The first batch's session and view, made while the service waits for it.
    void WarmUp() { warm_views_.Refill(); }

    int OnCommandLine(GApplicationCommandLine* line) {
        // The service's own start: nothing to capture, the wait for work begins.
        if (!g_application_command_line_get_is_remote(line)) {
            app_->hold();
            app_->release();
            return EXIT_SUCCESS;
        }
        auto& caller = *callers_.emplace_back(std::make_unique<Caller>(line));
        app_->hold();
        Start(caller);
        return caller.status;
    }

    // A termination signal: every batch is cut short, and the service ends after them.
    void End() {
        if (ending_) std::_Exit(kExitSomeFailed);
        ending_ = true;
        for (auto& caller : callers_) {
            caller->interrupt.CutShort();
        }
        if (callers_.empty()) app_->quit();
    }

private:
    static void OnMethod(GDBusConnection* /*connection*/, const char* sender, const char* /*path*/,
                         const char* /*interface*/, const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
        // What callers ask before they hand a batch over: a Vistrel of another version reads
        // its command lines by other rules, and one whose environment differs from the caller's
        // draws other pictures (in other languages, time zones, fonts, through other proxies).
        if (std::strcmp(method, "Version") == 0) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(s)", VISTREL_VERSION));
            return;
        }
        if (std::strcmp(method, "DrawsAlike") == 0) {
            DrawingEnvironment caller;
            GVariantIter* entries = nullptr;
            g_variant_get(parameters, "(a{ss})", &entries);
            const char* name = nullptr;
            const char* value = nullptr;
            while (g_variant_iter_next(entries, "{&s&s}", &name, &value)) caller[name] = value;
            g_variant_iter_free(entries);
            const bool alike = DrawsAlike(caller, ThisDrawingEnvironment());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", alike));
            return;
        }
        auto& service = *static_cast<CaptureService*>(data);
        for (auto& caller : service.callers_) {
            if (caller->sender != sender) continue;
            caller->interrupt.CutShort();
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void Start(Caller& caller) {
        GApplicationCommandLine* line = caller.line.get();
        const std::unique_ptr<GVariant, VariantUnref> platform(
            g_application_command_line_get_platform_data(line));
        const char* sender = nullptr;
        if (platform && g_variant_lookup(platform.get(), kCallerKey, "&s", &sender)) {
            caller.sender = sender;
            Watch(caller);
        }
        gboolean terminal = FALSE;
        if (platform && g_variant_lookup(platform.get(), kProgressKey, "b", &terminal)) {
            caller.terminal = terminal != FALSE;
        }
        int argc = 0;
        char** argv = g_application_command_line_get_arguments(line, &argc);
        std::vector<std::string> arguments(argv, argv + argc);
        g_strfreev(argv);
        const char* folder = g_application_command_line_get_cwd(line);
        if (caller.out == nullptr || caller.err == nullptr || folder == nullptr) {
            Finish(caller);
            return;
        }
        int status = kExitUsage;
        caller.command = ParseCallersCommandLine(arguments, folder, caller.err.get(), status);
        if (!caller.command || caller.command->mode != CommandLine::Mode::kCapture ||
            CapturesHere(*caller.command)) {
            if (caller.command) {
                std::fputs("vistrel: this command line is captured in the calling process.\n",
                           caller.err.get());
            }
            caller.status = caller.command ? kExitUsage : status;
            Finish(caller);
            return;
        }
        const CaptureOptions& options = caller.command->capture;
        // A batch drawing with the window's data has a session of its own over a copy of it.
        ReadyViews ready;
        if (!options.window_session) {
            ready = warm_views_.Take(
                std::min(static_cast<std::size_t>(options.jobs), options.addresses.size()));
        }
        caller.job =
            Job(CaptureForCaller(options, caller.out.get(), caller.err.get(), caller.terminal,
                                 caller.interrupt, std::move(ready), caller.status),
                [this, &caller](const std::exception_ptr& failure) {
                    if (failure) Unexpected(caller, failure);
                    Finish(caller);
                });
    }

    // The caller's Gone comes once its name leaves the bus, and at once when it has left
    // already (killed before its batch began).
    void Watch(Caller& caller) {
        caller.watch = g_bus_watch_name_on_connection(
            connection_.get(), caller.sender.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
            [](GDBusConnection* /*connection*/, const char* /*name*/, gpointer data) {
                static_cast<Caller*>(data)->Gone();
            },
            &caller, nullptr);
    }

    static void Unexpected(Caller& caller, const std::exception_ptr& failure) {
        caller.status = kExitSomeFailed;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& thrown) {
            std::fprintf(caller.err.get(), "vistrel: %s\n", thrown.what());
        } catch (...) {
            std::fputs("vistrel: the batch failed.\n", caller.err.get());
        }
    }

    // The status goes back with the last reference to the command line; the batch's frames go
    // on the next turn of the loop, not inside their own end.
    void Finish(Caller& caller) {
        if (caller.out) std::fflush(caller.out.get());
        if (caller.err) std::fflush(caller.err.get());
        g_application_command_line_set_exit_status(caller.line.get(), caller.status);
        Caller* ended = &caller;
        Glib::signal_idle().connect_once([this, ended] {
            callers_.remove_if([ended](const auto& held) { return held.get() == ended; });
            app_->release();
            if (ending_ && callers_.empty()) app_->quit();
            // Made ready once no batch draws, so that the next one's first page loads at once.
            if (!ending_ && callers_.empty()) warm_views_.Refill();
        });
    }

    Glib::RefPtr<Gtk::Application> app_;
    std::list<std::unique_ptr<Caller>> callers_;
    WarmViews warm_views_;
    bool ending_ = false;
    // Held: the application lets its connection go before the service is gone.
    GObjectPtr<GDBusConnection> connection_;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info_;
    guint registration_ = 0;
};

}  // namespace

int RunCaptureService(char* program) {
    if (!SessionBusAddress()) {
        std::fputs("vistrel: --service needs a session bus: there is none here.\n", stderr);
        return kExitSomeFailed;
    }
    PrepareCaptureProcess();
    // The windows' application, with their actions, taking command lines too: one Vistrel in
    // the session serves both.
    const auto app = CreateApplication();
    app->set_flags(app->get_flags() | Gio::Application::Flags::HANDLES_COMMAND_LINE);
    // The process's shared connection, which the application registers on: what callers ask
    // first is offered there before the application takes its name, so that no caller finds
    // the name without it (and captures itself).
    GError* failure = nullptr;
    const GObjectPtr<GDBusConnection> connection(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
    const GErrorPtr no_connection(failure);
    if (!connection) {
        std::fprintf(stderr, "vistrel: --service: the session bus did not answer: %s\n",
                     no_connection->message);
        return kExitSomeFailed;
    }
    CaptureService service(app);
    service.Offer(connection.get());
    try {
        app->register_application();
    } catch (const Glib::Error& error) {
        std::fprintf(stderr, "vistrel: --service: %s\n", error.what());
        return kExitSomeFailed;
    }
    if (app->is_remote()) {
        std::fputs("vistrel: a Vistrel already runs in this session; --capture goes to it.\n",
                   stderr);
        return EXIT_SUCCESS;
    }
    service.WarmUp();
    // A start of `vistrel`, or an address opened from the desktop, while the service runs gets
    // its window here.
    WindowSet windows(app);
    windows.AnswerRequests();
    app->set_inactivity_timeout(static_cast<guint>(IdleTime().count()));
    app->signal_command_line().connect(
        [&service](const Glib::RefPtr<Gio::ApplicationCommandLine>& line) {
            return service.OnCommandLine(line->gobj());
        },
        false);
    const TerminationSignals termination([&service, &app] {
        service.End();
        for (Gtk::Window* window : app->get_windows()) window->close();
    });
    char* no_arguments[] = {program, nullptr};
    return app->run(1, no_arguments);
}

}  // namespace vistrel
