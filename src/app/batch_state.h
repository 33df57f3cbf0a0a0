#pragma once

// What the capture batch's views share: its options and streams, the pictures in flight, the
// name counter, and the storage each view's snapshots go through. Only the batch includes it.

#include <webkit/webkit.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/batch_watchdog.h"
#include "base/app_error.h"
#include "base/glib_holders.h"
#include "base/picture_format.h"
#include "base/task.h"
#include "capture/capture_options.h"
#include "capture/picture_size.h"
#include "capture/snapshot.h"
#include "engine/webkit_window_session.h"
#include "system/async_wait.h"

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
              std::uint64_t bytes_per_pixel);
    void Release(std::size_t view);
    std::uint64_t HeldByOthers(std::size_t view) const;
    // Notified after each Hold and Release.
    Event& Changed() { return changed_; }

private:
    std::vector<std::uint64_t> bytes_;
    Event changed_;
};

// What the batch shares between its views.
struct Batch {
    // `views`: how many views take pictures at once. `ready_session`: a session of the batch's
    // kind made ahead and never used, or none for a new one.
    Batch(const CaptureOptions& batch_options, std::FILE* out_stream, std::FILE* err_stream,
          std::size_t views, BatchWatchdog& batch_watchdog,
          GObjectPtr<WebKitNetworkSession> ready_session = {});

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
    // What `err` writes ends up on a terminal: this process's standard error, or the caller's
    // where a running Vistrel captures for it (the stream it writes to is then never one).
    bool err_is_terminal = false;
    // A termination signal came: no address is started any more, and one not yet drawn is
    // dropped. `cut` is notified then.
    bool cut_short = false;
    Event cut;
    std::size_t dropped = 0;
    // No view captures any more: the progress line is not drawn again.
    bool ended = false;
    // Folder, title and extension of the pictures being written now; `titles_changed` is
    // notified when one is done.
    std::set<std::string> titles_being_written;
    Event titles_changed;
    // The batch's browsing data: its own, in memory only, or with --window-session a copy of
    // the window's.
    BatchSession session;
    bool loaded_any = false;
    // What this process puts before the caller's relative paths (its working folder and "/"),
    // and takes off again where a path is shown; empty when the paths are this process's.
    std::string caller_prefix;
};

// Whether the batch may begin with its browsing data: not when the copy of the window's could not
// be made (the reason on standard error). A note says when the window has kept none yet.
bool SessionReady(const Batch& batch);

// `path` as this process opens it: a relative path given by another process from its folder.
std::string ForThisProcess(const Batch& batch, const std::string& path);
// A path as the caller gave it, for the lines it reads.
std::string AsGiven(const Batch& batch, const std::string& path);

// A named file that exists is kept unless --overwrite is given.
void RefuseExistingNamedFile(const Batch& batch);

// The machine's storage for one view's snapshots, as the window's but for three things: the
// memory the other views' pictures hold is not available to this one; the name counter is the
// batch's, and a name is chosen only when no other view is writing a picture of the same title
// (it would pick the same free name); the picture is encoded and written on a thread of its own
// while the other views go on (Write, the snapshot's writing hook).
class BatchStorage final : public SnapshotStorage {
public:
    BatchStorage(Batch& batch, std::size_t view) : batch_(batch), view_(view) {}
    ~BatchStorage() override { ReleaseName(); }
    BatchStorage(const BatchStorage&) = delete;
    BatchStorage& operator=(const BatchStorage&) = delete;

    std::optional<std::uint64_t> AvailableMemory() override;
    // On the writer thread, or (the first choice only) before it on the main loop.
    OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                          const std::string& extension, std::int16_t counter) override;
    // On the writer thread.
    void Save(std::optional<PictureFormat> format, const FileTarget& target, const Surface& picture,
              std::int32_t width, std::int32_t height, std::uint8_t jpeg_quality) override;

    // Runs `write` (the snapshot's naming and saving of the picture whose cleaned title is
    // `cleaned_title`) on a thread of its own, once no other view writes a picture of that
    // title; completes when it has ended, passing on what it threw.
    Task<void> Write(std::string cleaned_title, std::function<void()> write);

    // Lets other views choose names of the title this one chose (after a failure between the
    // choice and the writing).
    void ReleaseName();

private:
    std::string TitleKey(const std::string& folder, const std::string& cleaned_title,
                         const std::string& extension) const;
    bool TitleFree(const std::string& key) const;
    void HoldName(const std::string& key);

    LocalStorage local_;
    Batch& batch_;
    std::size_t view_;
    // The key in `titles_being_written` this view holds; empty for none (a key never is: it
    // starts with the folder).
    std::string held_title_;
    // The batch's name counter when the title was taken: the first name is chosen from it.
    std::int16_t counter_when_held_ = 0;
    // The name counter after the name last chosen; written on the writer thread while it runs.
    std::optional<std::int16_t> next_counter_;
    // The name was chosen while another view wrote a picture of the same title.
    bool chosen_early_ = false;
    bool saving_ = false;
};

// Whether the progress line goes to `err`: it ends up on a terminal, and no --quiet.
bool ShowsProgress(const Batch& batch);

// Writes `line` and a line end on `stream`, the progress line cleared first and drawn again
// after it. False when the line could not be written.
bool WriteLine(Batch& batch, std::FILE* stream, const std::string& line);

// A note or a failure about one address on standard error: "vistrel: ADDRESS: text".
void Tell(Batch& batch, const std::string& address, const std::string& text);

void ReportFailure(Batch& batch, const std::string& address, const AppError& failure);

}  // namespace vistrel::batch
