#pragma once

// What the capture batch's views share: its options and streams, the pictures in flight, the
// name counter, and the storage each view's snapshots go through. Only the batch includes it.

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_watchdog.h"
#include "app/command_line.h"
#include "base/app_error.h"
#include "base/picture_format.h"
#include "base/picture_limits.h"
#include "base/text.h"
#include "browsing/address.h"
#include "browsing/cookies.h"
#include "capture/batch_messages.h"
#include "capture/output_naming.h"
#include "capture/picture_size.h"
#include "capture/snapshot.h"
#include "controls/shell.h"
#include "imagewriter/save_as_image.h"
#include "platform/atomic_file.h"
#include "platform/cooperative_tasks.h"
#include "platform/desktop_services.h"
#include "platform/gtk_layout.h"
#include "platform/main_loop.h"
#include "platform/offscreen_painting.h"
#include "platform/resources.h"
#include "platform/termination_signals.h"
#include "platform/webkit_browser.h"

namespace vistrel::batch {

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
// A page's own bounds but for the load and the deferred content: the cache drop, the drawing's
// scripts and layout waits, the engine's drawing, a web process's restart, and the writing of
// the largest picture.
constexpr std::chrono::seconds kDrawingAndWritingBounds{150};
// How long the engine may take to store a cookie given on the command line (it may have to
// start its network process first).
constexpr std::chrono::seconds kCookieLimit{20};
// What a wait for an element may take beyond its timeout: the page holding its thread.
constexpr std::chrono::seconds kScriptBound{5};
// How long each of the user's scripts may run in a page.
constexpr std::chrono::seconds kUserScriptLimit{30};
// How often the batch looks for pages that have outlived their bounds.
constexpr std::chrono::seconds kOverdueLookEvery{1};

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
          PicturesInFlight pictures, BatchWatchdog& batch_watchdog)
        : options(batch_options),
          out(out_stream),
          err(err_stream),
          in_flight(std::move(pictures)),
          watchdog(batch_watchdog) {}

    const CaptureOptions& options;
    std::FILE* out;
    std::FILE* err;
    PicturesInFlight in_flight;
    BatchWatchdog& watchdog;
    std::string folder;  // ends in "/"
    // The one picture's path when it is not named after its title: the file --output names, or
    // one in a folder of the batch's own that goes to standard output.
    std::optional<std::string> named_file;
    std::size_t next_address = 0;
    // The window's FCopy: one counter for the whole batch.
    std::int16_t name_counter = 0;
    int failures = 0;
    // A result line could not be written.
    bool lines_lost = false;
    // Pages done, for the progress line a terminal shows.
    std::size_t done = 0;
    bool progress_shown = false;
    // A termination signal came: no address is started any more, and one not yet drawn is
    // dropped.
    bool cut_short = false;
    std::size_t dropped = 0;
    // No view captures any more: the progress line is not drawn again.
    bool ended = false;
    // Folder, title and extension of the pictures being written now.
    std::set<std::string> titles_being_written;
    // The batch's own browsing data, kept in memory only: nothing of earlier runs is cached,
    // and nothing is left on disk for the next.
    GObjectPtr<WebKitNetworkSession> session{NewEphemeralSession()};
    bool loaded_any = false;
};

inline AppError NamedFileExists(const std::string& path) {
    return AppError(error_number::kFileAccess,
                    path + " exists: give --overwrite to replace it, or another name.");
}

// A named file that exists is kept unless --overwrite is given.
inline void RefuseExistingNamedFile(const Batch& batch) {
    if (!batch.named_file || batch.options.overwrite) return;
    struct stat entry = {};
    if (::lstat(batch.named_file->c_str(), &entry) == 0) throw NamedFileExists(*batch.named_file);
}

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

    std::optional<std::uint64_t> AvailableMemory() override {
        const auto available = local_.AvailableMemory();
        if (!available) return available;
        const std::uint64_t others = batch_.in_flight.HeldByOthers(view_);
        return *available > others ? *available - others : 0;
    }

    OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                          const std::string& extension, std::int16_t counter) override {
        if (batch_.named_file) {
            // On the writer thread: another program made the file while the picture was
            // written; it stays.
            if (saving_) throw NamedFileExists(*batch_.named_file);
            RefuseExistingNamedFile(batch_);
            next_counter_ = counter;
            return OutputName{*batch_.named_file, counter, false};
        }
        if (saving_) {
            // On the writer thread: another program took the name while the picture was
            // written; the next free one, as the window's snapshot takes it.
            OutputName name = local_.ChooseName(folder, cleaned_title, extension, counter);
            next_counter_ = name.next_fcopy;
            return name;
        }
        ReleaseName();
        const std::string key = folder + cleaned_title + extension;
        IterateUntil([&] { return batch_.titles_being_written.count(key) == 0; }, kBatchWaitLimit);
        batch_.titles_being_written.insert(key);
        held_title_ = key;
        OutputName name = local_.ChooseName(folder, cleaned_title, extension, batch_.name_counter);
        next_counter_ = name.next_fcopy;
        return name;
    }

    void Save(std::optional<PictureFormat> format, const FileTarget& target, const Surface& picture,
              std::int32_t width, std::int32_t height, std::uint8_t jpeg_quality) override {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        saving_ = true;
        // A named file is written in the type asked for whatever its extension (".jpeg"), and
        // with --overwrite replaces what is there by a whole picture.
        FileTarget to_write = target;
        if (batch_.named_file && batch_.options.overwrite) to_write.next_when_taken = nullptr;
        std::thread writer([&] {
            try {
                local_.Save(format, to_write, picture, width, height, jpeg_quality);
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
        if (!failure && next_counter_) batch_.name_counter = *next_counter_;
        ReleaseName();
        if (failure) std::rethrow_exception(failure);
    }

    // Lets other views choose names of the title this one chose (after a failure between the
    // choice and the writing).
    void ReleaseName() {
        if (!held_title_.empty()) batch_.titles_being_written.erase(held_title_);
        held_title_.clear();
        next_counter_.reset();
    }

private:
    LocalStorage local_;
    Batch& batch_;
    std::size_t view_;
    // The key in `titles_being_written` this view holds; empty for none (a key never is: it
    // starts with the folder).
    std::string held_title_;
    // The name counter after the name last chosen; written on the writer thread while `saving_`.
    std::optional<std::int16_t> next_counter_;
    bool saving_ = false;
};

// Whether the progress line goes to `err`: a terminal, and no --quiet.
inline bool ShowsProgress(const Batch& batch) {
    return !batch.options.quiet && ::isatty(::fileno(batch.err)) != 0;
}

// Writes `line` and a line end on `stream`, the progress line cleared first and drawn again
// after it. False when the line could not be written.
inline bool WriteLine(Batch& batch, std::FILE* stream, const std::string& line) {
    if (batch.progress_shown) {
        // Back to the line's start and cleared to its end.
        std::fputs("\r\033[K", batch.err);
        std::fflush(batch.err);
        batch.progress_shown = false;
    }
    const bool written =
        std::fprintf(stream, "%s\n", line.c_str()) >= 0 && std::fflush(stream) == 0;
    if (ShowsProgress(batch) && !batch.ended && batch.done < batch.options.addresses.size()) {
        std::fputs(ProgressText(batch.done, batch.options.addresses.size()).c_str(), batch.err);
        std::fflush(batch.err);
        batch.progress_shown = true;
    }
    return written;
}

// Ends the capture of an address a termination signal has dropped.
struct Dropped {};

// A note or a failure about one address on standard error: "vistrel: ADDRESS: text".
inline void Tell(Batch& batch, const std::string& address, const std::string& text) {
    WriteLine(batch, batch.err, "vistrel: " + PrintableText(address) + ": " + text);
}

inline void ReportFailure(Batch& batch, const std::string& address, const AppError& failure) {
    ++batch.failures;
    Tell(batch, address, FailureReason(failure));
}

}  // namespace vistrel::batch
