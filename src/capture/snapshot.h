#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "base/picture_format.h"
#include "base/task.h"
#include "browsing/browser.h"
#include "capture/capture_option_table.h"
#include "capture/output_naming.h"
#include "capture/picture_size.h"

namespace vistrel {

class Browser;
class Surface;

// What a snapshot is asked to take and where to put it.
struct SnapshotRequest {
    std::string folder;                     // where the picture goes; ends in "/"
    std::optional<PictureSize> typed_size;  // the view laid out at this size; none: the whole
                                            // document at the view's size
    bool keep_scroll_bar = false;           // a drawing of the view keeps its scroll bar, or
    std::int32_t scroll_bar_width = 0;      // loses this many columns at its right edge
    std::optional<PictureFormat> format;    // none: no file type chosen, nothing is written
    std::uint8_t jpeg_quality = kDefaultJpegQuality;
    std::int16_t name_counter = 0;  // the first number tried when the plain name is taken
    // The longest wait for content the page defers (lazy images, web fonts).
    std::chrono::milliseconds deferred_content_limit = kDeferredContentLimit;
    // Only the element this CSS selector matches first, with `padding` CSS pixels around it, cut
    // from the drawing of the whole document (not with a typed size); none: the whole picture.
    std::optional<std::string> element;
    std::int32_t padding = 0;
};

// How long the stages of a snapshot took.
struct SnapshotTimings {
    std::chrono::microseconds deferred_content{0};
    std::chrono::microseconds drawing{0};
    std::chrono::microseconds writing{0};
    // When the written file was closed; the epoch when none was.
    std::chrono::steady_clock::time_point file_closed;
};

// How a snapshot ended.
struct SnapshotResult {
    std::optional<AppError> failure;       // why it failed: number, description and cause
    std::string path;                      // the file written; empty when none was
    std::int16_t next_name_counter = 0;    // the counter after a written file; else the request's
    std::optional<PictureSize> size;       // the picture's size, once it was known
    std::optional<PictureSize> file_size;  // the written file's size in its own pixels
    MissingContent missing;                // what the page had not delivered when it was drawn
    SnapshotTimings timings;

    bool Succeeded() const { return !failure; }
};

// What a snapshot needs of the machine beyond the browser. LocalStorage is the machine's own.
class SnapshotStorage {
public:
    virtual ~SnapshotStorage() = default;
    // Memory the machine can still give; empty when unknown.
    virtual std::optional<std::uint64_t> AvailableMemory() = 0;
    // See ChooseOutputName.
    virtual OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                                  const std::string& extension, std::int16_t counter) = 0;
    // See SaveAsImage; a snapshot gives a new-file target, which replaces nothing. No format:
    // nothing is written.
    virtual void Save(std::optional<PictureFormat> format, const FileTarget& target,
                      const Surface& picture, std::int32_t width, std::int32_t height,
                      std::uint8_t jpeg_quality) = 0;
};

class LocalStorage final : public SnapshotStorage {
public:
    std::optional<std::uint64_t> AvailableMemory() override;
    OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                          const std::string& extension, std::int16_t counter) override;
    void Save(std::optional<PictureFormat> format, const FileTarget& target, const Surface& picture,
              std::int32_t width, std::int32_t height, std::uint8_t jpeg_quality) override;
};

// The window's part while a snapshot runs; either may be left empty.
struct SnapshotHooks {
    // The document's size has just been read (before it is checked): once before the deferred
    // content is brought in, once after; and the picture's once more when the page would not
    // stay unrolled, so it came out as large as the engine drew it.
    std::function<void(PictureSize)> document_size_read;
    // The picture's size is within the limits and the view has its size; the deferred content
    // and the drawing come next.
    std::function<void()> drawing;
    // The deferred content is in (or its wait is over); the document's size is read once it
    // has completed (the batch's --delay).
    std::function<Task<void>()> content_ready;
    // Runs the writing of the picture file, which it is given, and completes when that has
    // ended, passing on what it threw (the window writes on a thread and answers meanwhile).
    // Left empty, it runs in place.
    std::function<Task<void>(std::function<void()> write)> writing;
    // Takes the picture's memory once its file is whole, to give it back without holding the
    // snapshot up. Left empty, it is given back before TakeSnapshot returns.
    std::function<void(Surface&& picture)> release_picture;
};

// What the page had not delivered, in a sentence ("Still missing when it was drawn: 2 images."),
// for content of which something is missing.
std::string MissingText(const MissingContent& missing);

// The message a failed snapshot shows: "Failure !!!", its description and its cause, each
// after `line_break`.
std::string SnapshotFailureText(const AppError& failure, const std::string& line_break);

// Takes the picture `request` asks for with `browser` and writes it through `storage`: reads and
// checks the size before the view is touched, brings in the page's deferred content, reads the
// document's size again (content that has just arrived can make the page longer, and the
// picture takes the whole page as it then stands), draws and saves as a new file under a free
// name (PageFileName; a name another program takes meanwhile gives the next free one). Every
// failure on the way ends it and comes back in the result; the picture's memory is given back
// before it completes (after a written file, hooks.release_picture takes it when given).
// The browser, storage, request and hooks must outlive the coroutine.
Task<SnapshotResult> TakeSnapshot(Browser& browser, SnapshotStorage& storage,
                                  const SnapshotRequest& request, const SnapshotHooks& hooks = {});

}  // namespace vistrel
