#include "app/capture_batch.h"

#include <glib.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/app_error.h"
#include "base/picture_format.h"
#include "base/picture_limits.h"
#include "capture/picture_size.h"
#include "capture/snapshot.h"
#include "controls/shell.h"
#include "platform/cooperative_tasks.h"
#include "platform/gtk_layout.h"
#include "platform/main_loop.h"
#include "platform/offscreen_painting.h"
#include "platform/resources.h"
#include "platform/webkit_browser.h"

namespace vistrel {

namespace {

// How long a page may take to load; after that it is drawn as far as it has come, or, when no
// document of it has come at all, gives no picture.
constexpr std::chrono::seconds kLoadLimit{30};
// The view's height while a page loads and its whole document is drawn: viewport units and
// fixed elements see this height.
constexpr int kViewHeight = 800;
// Drawn, so the engine keeps giving the pages their rendering updates, yet not to be seen.
constexpr double kAlmostTransparent = 0.005;
// Bounds for waits on the batch's own work: a picture being written, memory being given back.
constexpr std::chrono::hours kBatchWaitLimit{1};

// The memory the pictures being taken need at their peak, one entry per view: a snapshot's
// memory check counts off what the others hold.
class PicturesInFlight {
public:
    explicit PicturesInFlight(std::size_t views) : bytes_(views, 0) {}

    // `size` in CSS pixels, counted as the snapshot's own memory check counts it: device pixels
    // at `scale`, `bytes_per_pixel` each.
    void Hold(std::size_t view, PictureSize size, std::int32_t scale,
              std::uint64_t bytes_per_pixel) {
        const PictureSize pixels = ScaledPictureSize(size, std::max(scale, 1));
        bytes_[view] = static_cast<std::uint64_t>(pixels.width) *
                       static_cast<std::uint64_t>(pixels.height) * bytes_per_pixel;
    }
    void Release(std::size_t view) { bytes_[view] = 0; }
    std::uint64_t HeldByOthers(std::size_t view) const {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            if (i != view) total += bytes_[i];
        }
        return total;
    }

private:
    std::vector<std::uint64_t> bytes_;
};

// What the batch shares between its views.
struct Batch {
    Batch(const CaptureOptions& batch_options, std::FILE* out_stream, std::FILE* err_stream,
          PicturesInFlight pictures)
        : options(batch_options),
          out(out_stream),
          err(err_stream),
          in_flight(std::move(pictures)) {}

    const CaptureOptions& options;
    std::FILE* out;
    std::FILE* err;
    PicturesInFlight in_flight;
    std::string folder;  // ends in "/"
    const PictureFormatInfo* format = nullptr;
    std::size_t next_address = 0;
    // The window's FCopy: one counter for the whole batch.
    std::int16_t name_counter = 0;
    int failures = 0;
    // Folder, title and extension of the pictures being written now.
    std::set<std::string> titles_being_written;
    // The batch's own browsing data, kept in memory only: nothing of earlier runs is cached,
    // and nothing is left on disk for the next.
    GObjectPtr<WebKitNetworkSession> session{webkit_network_session_new_ephemeral()};
    bool loaded_any = false;
};

// The machine's storage for one view's snapshots, as the window's but for three things: the
// memory the other views' pictures hold is not available to this one; the name counter is the
// batch's, and a name is chosen only when no other view is writing a picture of the same title
// (it would pick the same free name); the picture is encoded and written on a thread of its own
// while the other views go on.
class BatchStorage final : public SnapshotStorage {
public:
    BatchStorage(Batch& batch, std::size_t view) : batch_(batch), view_(view) {}
    ~BatchStorage() override { ReleaseName(); }
    BatchStorage(const BatchStorage&) = delete;
    BatchStorage& operator=(const BatchStorage&) = delete;

    bool FolderExists(const std::string& path) override { return local_.FolderExists(path); }

    std::optional<std::uint64_t> AvailableMemory() override {
        const auto available = local_.AvailableMemory();
        if (!available) return available;
        const std::uint64_t others = batch_.in_flight.HeldByOthers(view_);
        return *available > others ? *available - others : 0;
    }

    OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                          const std::string& extension, std::int16_t counter) override {
        if (saving_) {
            // On the writer thread: another program took the name while the picture was
            // written; the next free one, as the window's snapshot takes it.
            chosen_ = local_.ChooseName(folder, cleaned_title, extension, counter);
            return *chosen_;
        }
        ReleaseName();
        const std::string key = folder + cleaned_title + extension;
        IterateUntil([&] { return batch_.titles_being_written.count(key) == 0; }, kBatchWaitLimit);
        batch_.titles_being_written.insert(key);
        held_title_ = key;
        chosen_ = local_.ChooseName(folder, cleaned_title, extension, batch_.name_counter);
        return *chosen_;
    }

    void Save(const FileTarget& target, const Surface& picture, std::int32_t width,
              std::int32_t height, std::uint8_t jpeg_quality) override {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        saving_ = true;
        std::thread writer([&] {
            try {
                local_.Save(target, picture, width, height, jpeg_quality);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            g_main_context_wakeup(nullptr);
        });
        // Inside a task this gives the main loop to the other views meanwhile.
        IterateUntil([&done] { return done.load(); }, kBatchWaitLimit);
        writer.join();
        saving_ = false;
        if (!failure && chosen_) batch_.name_counter = chosen_->next_fcopy;
        ReleaseName();
        if (failure) std::rethrow_exception(failure);
    }

    // Lets other views choose names of the title this one chose (after a failure between the
    // choice and the writing).
    void ReleaseName() {
        if (held_title_) batch_.titles_being_written.erase(*held_title_);
        held_title_.reset();
        chosen_.reset();
    }

private:
    LocalStorage local_;
    Batch& batch_;
    std::size_t view_;
    std::optional<std::string> held_title_;
    // The name last chosen; written on the writer thread while `saving_`.
    std::optional<OutputName> chosen_;
    bool saving_ = false;
};

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return text;
}

void ReportFailure(Batch& batch, const std::string& address, const AppError& failure) {
    ++batch.failures;
    const std::string line = OneLine(address) + "\t" + SnapshotFailureText(failure, "\t");
    std::fprintf(batch.err, "%s\n", line.c_str());
    std::fflush(batch.err);
}

// The address to load for one given on the command line: as the address box takes it, but a
// file named by a relative path (which the box would take for a host name) by its full path.
std::string AddressToLoad(const std::string& given) {
    std::error_code error;
    if (!given.empty() && given.front() != '/' && std::filesystem::is_regular_file(given, error)) {
        const auto full = std::filesystem::absolute(given, error);
        if (!error) return full.string();
    }
    return given;
}

double Seconds(MainLoopClock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// For G_MESSAGES_DEBUG=Vistrel: where each address's time went.
void LogStages(const std::string& address, MainLoopClock::duration load,
               const SnapshotTimings& stages) {
    g_log("Vistrel", G_LOG_LEVEL_DEBUG,
          "%s: load %.3f s, deferred content %.3f s, drawing %.3f s, writing %.3f s",
          address.c_str(), Seconds(load), Seconds(stages.deferred_content), Seconds(stages.drawing),
          Seconds(stages.writing));
}

// One view of the batch, and its task: takes the next address until there is none.
class BatchView {
public:
    BatchView(Batch& batch, std::size_t index, AbsoluteLayout& layout)
        : batch_(batch), index_(index), storage_(batch, index), browser_(batch.session.get()) {
        PlaceAtLoadingSize();
        // No one is there to answer a page's question; none is shown.
        browser_.AnswerPageQuestions(true);
        layout.Place(browser_.Widget(), browser_,
                     AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
    }

    void Run() {
        while (batch_.next_address < batch_.options.addresses.size()) {
            const std::string& address = batch_.options.addresses[batch_.next_address++];
            Capture(address);
        }
    }

private:
    void PlaceAtLoadingSize() {
        const auto width = batch_.options.size ? batch_.options.size->width : batch_.options.width;
        browser_.Move(0, 0, static_cast<float>(width), static_cast<float>(kViewHeight));
    }

    // Loads the address as the window's go button does; throws when no document came in time
    // (the engine's error page counts as none).
    void Load(const std::string& address) {
        browser_.HoldPageNavigations(false);
        browser_.SetVisible(true);
        PlaceAtLoadingSize();
        const std::string to_load = AddressToLoad(address);
        // Until its first load the batch's session has nothing cached to drop.
        if (batch_.loaded_any) browser_.DropCachedCopy(to_load);
        batch_.loaded_any = true;
        browser_.Navigate(to_load);
        const bool loaded = IterateUntil(
            [this] { return browser_.PageLoaded() || browser_.LoadFailure(); }, kLoadLimit);
        if (browser_.LoadFailure()) {
            throw AppError(error_number::kOperationFailed, "The page could not be loaded.",
                           *browser_.LoadFailure());
        }
        if (!loaded && !browser_.HasDocument()) {
            throw AppError(
                error_number::kOperationFailed,
                "The page did not load within " + std::to_string(kLoadLimit.count()) + " seconds.");
        }
    }

    SnapshotRequest Request() {
        SnapshotRequest request;
        request.folder = batch_.folder;
        if (batch_.options.size) {
            request.typed_size =
                PictureSize{batch_.options.size->width, batch_.options.size->height};
        }
        request.keep_scroll_bar = batch_.options.keep_scroll_bar;
        request.scroll_bar_width = request.typed_size ? browser_.VerticalScrollBarWidth() : 0;
        request.format = batch_.format;
        request.jpeg_quality = batch_.options.quality;
        request.name_counter = batch_.name_counter;
        request.deferred_content_limit = batch_.options.wait_deferred;
        return request;
    }

    SnapshotResult Snapshot() {
        SnapshotHooks hooks;
        const auto hold = [this](PictureSize size) {
            batch_.in_flight.Hold(index_, size, browser_.ScaleFactor(),
                                  browser_.DrawingBytesPerPixel());
        };
        hooks.document_size_read = hold;
        hooks.drawing = [this, hold] {
            if (batch_.options.size) {
                hold(PictureSize{batch_.options.size->width, batch_.options.size->height});
            }
            // As the window does: the view is not drawn on screen at the picture's size.
            browser_.SetVisible(false);
        };
        browser_.HoldPageNavigations(true);
        SnapshotResult result = TakeSnapshot(browser_, storage_, Request(), hooks);
        storage_.ReleaseName();
        batch_.in_flight.Release(index_);
        return result;
    }

    void Capture(const std::string& address) {
        try {
            const auto start = MainLoopClock::now();
            Load(address);
            const auto loaded = MainLoopClock::now();
            SnapshotResult result = Snapshot();
            LogStages(address, loaded - start, result.timings);
            // Refused for the memory the other views' pictures hold: once they have given it
            // back, this one may fit.
            if (result.failure && result.failure->Number() == error_number::kOutOfMemory &&
                batch_.in_flight.HeldByOthers(index_) > 0) {
                IterateUntil([this] { return batch_.in_flight.HeldByOthers(index_) == 0; },
                             kBatchWaitLimit);
                result = Snapshot();
            }
            if (result.failure) throw *result.failure;
            const PictureSize size = result.size.value_or(PictureSize{});
            std::fprintf(batch_.out, "%s\t%s\t%d x %d\n", OneLine(address).c_str(),
                         result.path.c_str(), size.width, size.height);
            std::fflush(batch_.out);
            // The picture is written, as the window's notification tells, with what it lacks.
            if (result.missing.Any()) {
                std::fprintf(batch_.err, "%s\t%s\n", OneLine(address).c_str(),
                             MissingText(result.missing).c_str());
                std::fflush(batch_.err);
            }
        } catch (const AppError& failure) {
            Failed(address, failure);
        } catch (const std::exception& failure) {
            Failed(address, AppError(error_number::kOperationFailed, failure.what()));
        }
        browser_.HoldPageNavigations(false);
        browser_.SetVisible(true);
    }

    void Failed(const std::string& address, const AppError& failure) {
        ReportFailure(batch_, address, failure);
        // The next address gets a web process that no page of this one holds up.
        browser_.RestartWebProcess();
    }

    Batch& batch_;
    std::size_t index_;
    BatchStorage storage_;
    WebKitBrowser browser_;
};

// Makes the default picture folder the way the window's start-up does; a folder named on the
// command line must exist.
bool PrepareFolder(const CaptureOptions& options, const std::string& folder, std::FILE* err) {
    LocalStorage storage;
    std::string cause;
    if (!storage.FolderExists(folder) && options.default_output_folder &&
        ::mkdir(options.output_folder.c_str(), 0777) != 0) {
        cause = "\t" + SystemCause(errno, options.output_folder);
    }
    if (storage.FolderExists(folder)) return true;
    std::fprintf(err, "%s\tInvalid Destination Folder Name%s\n", options.output_folder.c_str(),
                 cause.c_str());
    return false;
}

}  // namespace

int RunCaptureBatch(const CaptureOptions& options, std::FILE* out, std::FILE* err) {
    // Standard output is for the pictures' lines only; GLib would log its debug lines there.
    g_log_writer_default_set_use_stderr(TRUE);
    Batch batch{options, out, err, PicturesInFlight(static_cast<std::size_t>(options.jobs))};
    batch.folder = options.output_folder;
    if (batch.folder.empty() || batch.folder.back() != '/') batch.folder += "/";
    batch.format = FormatOfExtension(options.extension);
    if (!PrepareFolder(options, batch.folder, err)) return 1;

    PaintWithoutOpenGl();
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
    {
        Gtk::Window host;
        host.set_title(kProgramTitle);
        host.set_decorated(false);
        host.set_default_size(1, 1);
        host.set_opacity(kAlmostTransparent);
        AbsoluteLayout layout;
        std::vector<std::unique_ptr<BatchView>> views;
        const auto count =
            std::min<std::size_t>(static_cast<std::size_t>(options.jobs), options.addresses.size());
        for (std::size_t i = 0; i < count; ++i) {
            views.push_back(std::make_unique<BatchView>(batch, i, layout));
        }
        host.set_child(layout);
        // Mapped, so that the engine draws its views and gives their pages rendering updates.
        host.set_visible(true);

        CooperativeTasks tasks;
        for (auto& view : views) tasks.Add([&view] { view->Run(); });
        tasks.Run();

        host.unset_child();
        views.clear();
    }
    return batch.failures == 0 ? 0 : 1;
}

}  // namespace vistrel
