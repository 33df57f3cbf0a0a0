#include "app/capture_batch.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/batch_state.h"
#include "app/batch_view.h"
#include "app/batch_watchdog.h"
#include "app/command_line.h"
#include "base/app_error.h"
#include "base/picture_format.h"
#include "base/task.h"
#include "base/text.h"
#include "capture/batch_messages.h"
#include "capture/destination_folder.h"
#include "capture/output_naming.h"
#include "controls/shell.h"
#include "engine/offscreen_painting.h"
#include "engine/webkit_browser.h"
#include "system/async_wait.h"
#include "system/atomic_file.h"
#include "system/desktop_services.h"
#include "system/temporary_folder.h"
#include "system/termination_signals.h"
#include "toolkit/gtk_layout.h"

namespace vistrel {

using namespace batch;

namespace {

// What a view's job threw past its own failure lines.
void ReportUnexpected(Batch& batch, const std::exception_ptr& failure) {
    ++batch.failures;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& thrown) {
        WriteLine(batch, batch.err, std::string("vistrel: ") + thrown.what());
    } catch (...) {
        WriteLine(batch, batch.err, "vistrel: a view of the batch failed.");
    }
}

// The batch at work: `options.jobs` views in one window that shows nothing, each taking the next
// address in a job of its own; completes once every job has ended or been dropped at a signal.
// `refused`: the --cookies cookies were not taken, and nothing was begun. `interrupt`: none when
// this process's termination signals cut the batch short, else what the batch's caller calls.
// `started`: web processes started ahead in the batch's session, which the first views draw in.
Task<void> CaptureAll(Batch& batch, bool& refused, BatchInterrupt* interrupt,
                      const std::vector<std::unique_ptr<StartedWebProcess>>& started) {
    const CaptureOptions& options = batch.options;
    bool taken = true;
    if (!options.file_cookies.empty()) {
        taken = co_await AddCookies(batch.session.get(), options.file_cookies, kCookieLimit);
    }
    if (!taken) {
        std::fprintf(batch.err,
                     "vistrel: the engine did not take the --cookies cookies in time.\n");
        refused = true;
        co_return;
    }
    Gtk::Window host;
    host.set_title(kProgramTitle);
    host.set_decorated(false);
    // GTK 4.18 never lays out a window of 1 x 1, and the views in it stay 0 x 0.
    host.set_default_size(2, 2);
    host.set_opacity(kAlmostTransparent);
    AbsoluteLayout layout;
    std::vector<std::unique_ptr<BatchView>> views;
    const auto count =
        std::min<std::size_t>(static_cast<std::size_t>(options.jobs), options.addresses.size());
    views.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const StartedWebProcess* beside = i < started.size() ? started[i].get() : nullptr;
        views.push_back(std::make_unique<BatchView>(batch, i, layout, beside));
    }
    host.set_child(layout);
    // Mapped, so that the engine draws its views and gives their pages rendering updates.
    host.set_visible(true);

    std::size_t running = views.size();
    Event view_ended;
    const auto end_one = [&running, &view_ended] {
        --running;
        view_ended.Notify();
    };
    // On the main loop: the engine's start, pages that have outlived their bounds, and a batch
    // the watchdog has given up on.
    auto looking = Glib::signal_timeout().connect_seconds(
        [&views, &batch, &end_one] {
            if (auto lines = batch.watchdog.TakeStuckLines()) {
                for (const std::string& line : *lines) WriteLine(batch, batch.err, line);
                batch.failures += static_cast<int>(lines->size());
                batch.next_address = batch.options.addresses.size();
                for (auto& view : views) {
                    if (view->Abandon()) end_one();
                }
                return true;
            }
            if (std::any_of(views.begin(), views.end(),
                            [](const auto& view) { return view->EngineAnswered(); })) {
                batch.watchdog.EngineStarted();
            }
            for (const std::size_t view : batch.watchdog.OverduePages()) {
                views[view]->EndOverduePage();
            }
            return true;
        },
        static_cast<unsigned>(kOverdueLookEvery.count()));

    if (ShowsProgress(batch)) {
        std::fputs(ProgressText(0, options.addresses.size()).c_str(), batch.err);
        std::fflush(batch.err);
        batch.progress_shown = true;
    }
    // Log-out, a closed terminal and Ctrl+C end the batch as they end the window: pictures
    // being drawn or written are finished, and every one written has its line; a page not yet
    // drawn is dropped. A second signal ends the process at once (where it is the batch's own).
    const auto cut_short = [&] {
        if (batch.cut_short) {
            if (interrupt == nullptr) std::_Exit(kExitSomeFailed);
            return;
        }
        batch.cut_short = true;
        batch.cut.Notify();
        for (auto& view : views) {
            if (view->DropUndrawnPage()) end_one();
        }
    };
    std::optional<TerminationSignals> termination;
    if (interrupt == nullptr) {
        termination.emplace(cut_short);
    } else {
        interrupt->cut_short = cut_short;
        if (interrupt->asked) cut_short();
    }
    for (auto& view : views) {
        view->Start([&batch, &end_one](const std::exception_ptr& failure) {
            if (failure) ReportUnexpected(batch, failure);
            end_one();
        });
    }
    co_await WaitUntil(
        view_ended, [&running] { return running == 0; }, MainLoopClock::time_point::max());
    looking.disconnect();
    if (interrupt != nullptr) interrupt->cut_short = nullptr;

    host.unset_child();
    views.clear();
}

}  // namespace

std::chrono::seconds BatchPageBound(const CaptureOptions& options) {
    using std::chrono::ceil;
    using std::chrono::seconds;
    seconds bound = kLoadLimit + ceil<seconds>(options.wait_deferred) +
                    ceil<seconds>(options.delay) + kDrawingAndWritingBounds;
    if (options.wait_for) bound += ceil<seconds>(options.wait_for_timeout) + kScriptBound;
    if (!options.cookies.empty()) bound += kCookieLimit;
    bound += static_cast<int>(options.scripts.size()) * kUserScriptLimit;
    return bound;
}

namespace {

// The addresses as the lines show them.
std::vector<std::string> OneLineAddresses(const CaptureOptions& options) {
    std::vector<std::string> addresses;
    addresses.reserve(options.addresses.size());
    for (const auto& address : options.addresses) addresses.push_back(PrintableText(address));
    return addresses;
}

// One batch from its start to its status: the watchdog from the first moment, the folder, the
// views' work and the last lines.
class BatchRun {
public:
    // `own_process`: the process is the batch's alone, which the watchdog may end.
    // `err_is_terminal`: what `err` writes ends up on a terminal. `ready`: a session and web
    // processes started ahead, or none.
    BatchRun(const CaptureOptions& options, std::FILE* out, std::FILE* err, bool own_process,
             bool err_is_terminal, ReadyViews ready = {})
        : watchdog_({.start = WebKitBrowser::kEngineStartLimit, .page = BatchPageBound(options)},
                    OneLineAddresses(options), err, own_process),
          batch_(options, out, err, static_cast<std::size_t>(options.jobs), watchdog_,
                 std::move(ready.session)),
          // Processes started ahead are of another session than a copy of the window's.
          started_(options.window_session ? decltype(ready.processes){}
                                          : std::move(ready.processes)) {
        batch_.err_is_terminal = err_is_terminal;
    }

    // The folder the pictures go to; false (the reason on standard error) when there is none.
    bool Prepare() {
        const CaptureOptions& options = batch_.options;
        if (!SessionReady(batch_)) return false;
        if (options.to_standard_output) {
            try {
                private_folder_.emplace("the picture");
            } catch (const AppError& failure) {
                std::fprintf(batch_.err, "vistrel: %s\n", failure.Description().c_str());
                return false;
            }
            batch_.folder = private_folder_->Path();
            batch_.named_file = batch_.folder + "/picture" + ExtensionOf(options.format);
        } else {
            batch_.folder = ForThisProcess(batch_, options.output_folder);
            if (batch_.folder != options.output_folder) {
                batch_.caller_prefix = options.working_folder + "/";
            }
            if (options.output_file)
                batch_.named_file = ForThisProcess(batch_, *options.output_file);
            if (!PrepareFolder(batch_, batch_.folder)) return false;
            // What runs killed while they wrote here left (on file systems without unnamed
            // files).
            RemoveLeftoversOfEndedRuns(batch_.folder);
        }
        batch_.folder = WithClosingSeparator(batch_.folder);
        return true;
    }

    // The views' work and the last lines; `status` the exit status once it completes.
    Task<void> Capture(BatchInterrupt* interrupt, int& status) {
        bool refused = false;
        co_await CaptureAll(batch_, refused, interrupt, started_);
        status = refused ? kExitSomeFailed : Finish();
    }

private:
    static bool PrepareFolder(const Batch& batch, const std::string& folder) {
        const std::error_code error = MakeFolder(folder);
        if (!error) return true;
        std::fprintf(batch.err, "vistrel: %s: the folder cannot be made: %s\n",
                     PrintableText(AsGiven(batch, folder)).c_str(), error.message().c_str());
        return false;
    }

    int Finish() {
        const CaptureOptions& options = batch_.options;
        std::FILE* err = batch_.err;
        batch_.ended = true;
        if (batch_.progress_shown) {
            std::fputs("\r\033[K", err);
            std::fflush(err);
        }
        if (batch_.cut_short) {
            const std::size_t not_captured =
                batch_.dropped + (options.addresses.size() -
                                  std::min(batch_.next_address, options.addresses.size()));
            WriteLine(
                batch_, err,
                "vistrel: the batch was cut short by a signal: " + std::to_string(not_captured) +
                    " of " + std::to_string(options.addresses.size()) +
                    " addresses were not captured.");
        }
        if (batch_.lines_lost) {
            std::fprintf(err,
                         "vistrel: the result lines could not all be written to standard "
                         "output\n");
        }
        return batch_.failures == 0 && !batch_.lines_lost && !batch_.cut_short ? kExitAllCaptured
                                                                               : kExitSomeFailed;
    }

    BatchWatchdog watchdog_;
    Batch batch_;
    // Outlives the views drawing beside them.
    std::vector<std::unique_ptr<StartedWebProcess>> started_;
    // The folder of the picture that goes to standard output.
    std::optional<TemporaryFolder> private_folder_;
};

// The scheme GTK's settings prefer, which the engine gives pages: for this process alone.
void PreferColorScheme(const std::string& scheme) {
    const bool dark = scheme == "dark";
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    // A theme of the desktop's that is dark by its name would still make pages dark.
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    const std::string theme_name = theme != nullptr ? theme : "";
    g_free(theme);
    const std::string dark_suffix = "-dark";
    if (!dark && theme_name.size() > dark_suffix.size() &&
        LowerCase(theme_name.substr(theme_name.size() - dark_suffix.size())) == dark_suffix) {
        g_object_set(settings, "gtk-theme-name",
                     theme_name.substr(0, theme_name.size() - dark_suffix.size()).c_str(), nullptr);
    }
}

}  // namespace

void PrepareCaptureProcess() {
    // Once, before the process's first thread (GLib's writer is set only then).
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // Standard output is for the pictures' lines only; GLib would log its debug lines there.
    g_log_writer_default_set_use_stderr(TRUE);
    // A closed pipe on standard output is a failure to report, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    PaintWithoutOpenGl();
    LeaveDesktopServicesAlone();
}

int RunCaptureBatch(const CaptureOptions& options, std::FILE* out, std::FILE* err) {
    PrepareCaptureProcess();
    // From here on a run that stops (in the toolkit's or the engine's start, or on a page that
    // outlives its bounds) is ended from a thread of its own.
    BatchRun run(options, out, err, true, ::isatty(::fileno(err)) != 0);
    if (!run.Prepare()) return kExitSomeFailed;

    // The device pixels asked for, for this process alone: the desktop keeps its scale.
    if (options.scale) g_setenv("GDK_SCALE", std::to_string(*options.scale).c_str(), TRUE);
    // No application object: the batch shows nothing and offers nothing on the session bus,
    // and GTK starts about 20 ms sooner without one.
    if (!gtk_init_check()) {
        const char* display = g_getenv("DISPLAY");
        std::fprintf(err,
                     "Cannot open the display \"%s\": the browser engine draws pages only on one "
                     "(run under xvfb-run where there is none).\n",
                     display != nullptr ? display : "");
        return kExitSomeFailed;
    }
    Gtk::init_gtkmm_internals();
    if (options.color_scheme) PreferColorScheme(*options.color_scheme);
    const Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
    bool ended = false;
    int status = kExitSomeFailed;
    std::exception_ptr failure;
    const Job capture(run.Capture(nullptr, status), [&](std::exception_ptr thrown) {
        failure = std::move(thrown);
        ended = true;
        loop->quit();
    });
    // The program's one main loop: every wait of the batch is a step of a job on it.
    if (!ended) loop->run();
    if (failure) std::rethrow_exception(failure);
    return status;
}

Task<void> CaptureForCaller(const CaptureOptions& options, std::FILE* out, std::FILE* err,
                            bool err_is_terminal, BatchInterrupt& interrupt, ReadyViews ready,
                            int& status) {
    status = kExitSomeFailed;
    BatchRun run(options, out, err, false, err_is_terminal, std::move(ready));
    if (!run.Prepare()) co_return;
    co_await run.Capture(&interrupt, status);
}

}  // namespace vistrel
