#include "app/capture_batch.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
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
#include "system/termination_signals.h"
#include "toolkit/gtk_layout.h"

namespace vistrel {

using namespace batch;

namespace {

// Makes the picture folder with its parents when it is missing.
bool PrepareFolder(const std::string& folder, std::FILE* err) {
    const std::error_code error = MakeFolder(folder);
    if (!error) return true;
    std::fprintf(err, "vistrel: %s: the folder cannot be made: %s\n", PrintableText(folder).c_str(),
                 error.message().c_str());
    return false;
}

// A folder of the batch's own for the picture that goes to standard output, gone at the end.
class PrivateFolder {
public:
    PrivateFolder() {
        GError* error = nullptr;
        char* made = g_dir_make_tmp("vistrel-XXXXXX", &error);
        if (made == nullptr) {
            const std::string message = error->message;
            g_error_free(error);
            throw AppError(error_number::kFileAccess, "No folder for the picture: " + message);
        }
        path_ = made;
        g_free(made);
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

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
// `refused`: the --cookies cookies were not taken, and nothing was begun.
Task<void> CaptureAll(Batch& batch, bool& refused) {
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
        views.push_back(std::make_unique<BatchView>(batch, i, layout));
    }
    host.set_child(layout);
    // Mapped, so that the engine draws its views and gives their pages rendering updates.
    host.set_visible(true);

    // On the main loop: the engine's start, and pages that have outlived their bounds.
    auto looking = Glib::signal_timeout().connect_seconds(
        [&views, &batch] {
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
    std::size_t running = views.size();
    Event view_ended;
    const auto end_one = [&running, &view_ended] {
        --running;
        view_ended.Notify();
    };
    // Log-out, a closed terminal and Ctrl+C end the batch as they end the window: pictures
    // being drawn or written are finished, and every one written has its line; a page not yet
    // drawn is dropped. A second signal ends the process at once.
    const TerminationSignals termination([&] {
        if (batch.cut_short) std::_Exit(kExitSomeFailed);
        batch.cut_short = true;
        batch.cut.Notify();
        for (auto& view : views) {
            if (view->DropUndrawnPage()) end_one();
        }
    });
    for (auto& view : views) {
        view->Start([&batch, &end_one](const std::exception_ptr& failure) {
            if (failure) ReportUnexpected(batch, failure);
            end_one();
        });
    }
    co_await WaitUntil(
        view_ended, [&running] { return running == 0; }, MainLoopClock::time_point::max());
    looking.disconnect();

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

int RunCaptureBatch(const CaptureOptions& options, std::FILE* out, std::FILE* err) {
    // Standard output is for the pictures' lines only; GLib would log its debug lines there.
    g_log_writer_default_set_use_stderr(TRUE);
    // A closed pipe on standard output is a failure to report, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    // From here on a run that stops (in the toolkit's or the engine's start, or on a page that
    // outlives its bounds) is ended from a thread of its own.
    std::vector<std::string> one_line_addresses;
    one_line_addresses.reserve(options.addresses.size());
    for (const auto& address : options.addresses) {
        one_line_addresses.push_back(PrintableText(address));
    }
    BatchWatchdog watchdog(
        {.start = WebKitBrowser::kEngineStartLimit, .page = BatchPageBound(options)},
        std::move(one_line_addresses), err);
    Batch batch{options, out, err, static_cast<std::size_t>(options.jobs), watchdog};
    std::optional<PrivateFolder> private_folder;
    if (options.to_standard_output) {
        try {
            private_folder.emplace();
        } catch (const AppError& failure) {
            std::fprintf(err, "vistrel: %s\n", failure.Description().c_str());
            return 1;
        }
        batch.folder = private_folder->Path();
        batch.named_file = batch.folder + "/picture" + ExtensionOf(options.format);
    } else {
        batch.folder = options.output_folder;
        batch.named_file = options.output_file;
        if (!PrepareFolder(batch.folder, err)) return 1;
        // What runs killed while they wrote here left (on file systems without unnamed files).
        RemoveLeftoversOfEndedRuns(batch.folder);
    }
    batch.folder = WithClosingSeparator(batch.folder);

    // The device pixels asked for, for this process alone: the desktop keeps its scale.
    if (options.scale) g_setenv("GDK_SCALE", std::to_string(*options.scale).c_str(), TRUE);
    PaintWithoutOpenGl();
    LeaveDesktopServicesAlone();
    // No application object: the batch shows nothing and offers nothing on the session bus,
    // and GTK starts about 20 ms sooner without one.
    if (!gtk_init_check()) {
        const char* display = g_getenv("DISPLAY");
        std::fprintf(err,
                     "Cannot open the display \"%s\": the browser engine draws pages only on one "
                     "(run under xvfb-run where there is none).\n",
                     display != nullptr ? display : "");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    // The engine gives pages the scheme GTK's settings prefer: for this process alone.
    if (options.color_scheme) {
        const bool dark = *options.color_scheme == "dark";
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
                         theme_name.substr(0, theme_name.size() - dark_suffix.size()).c_str(),
                         nullptr);
        }
    }
    const Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
    bool refused = false;
    bool ended = false;
    std::exception_ptr failure;
    const Job capture(CaptureAll(batch, refused), [&](std::exception_ptr thrown) {
        failure = std::move(thrown);
        ended = true;
        loop->quit();
    });
    // The program's one main loop: every wait of the batch is a step of a job on it.
    if (!ended) loop->run();
    if (failure) std::rethrow_exception(failure);
    if (refused) return 1;
    batch.ended = true;
    if (batch.progress_shown) {
        std::fputs("\r\033[K", err);
        std::fflush(err);
    }
    if (batch.cut_short) {
        const std::size_t not_captured =
            batch.dropped +
            (options.addresses.size() - std::min(batch.next_address, options.addresses.size()));
        WriteLine(batch, err,
                  "vistrel: the batch was cut short by a signal: " + std::to_string(not_captured) +
                      " of " + std::to_string(options.addresses.size()) +
                      " addresses were not captured.");
    }
    if (batch.lines_lost) {
        std::fprintf(err,
                     "vistrel: the result lines could not all be written to standard output\n");
    }
    return batch.failures == 0 && !batch.lines_lost && !batch.cut_short ? kExitAllCaptured
                                                                        : kExitSomeFailed;
}

}  // namespace vistrel
