#pragma once

#include <cstdint>
#include <string>

#include "capture/capture_options.h"
#include "capture/snapshot.h"

namespace vistrel {

// The window's controls as a snapshot reads them, each as the control holds it.
struct SnapshotControls {
    std::string folder;                 // TxtFolder, after the folder rule
    bool custom_size = false;           // Check2 ticked
    std::string width;                  // BWidth
    std::string height;                 // BHeight
    bool keep_scroll_bar = false;       // Check1 ticked
    std::int32_t scroll_bar_width = 0;  // VscrlWidth
    int file_type = -1;                 // CboFileType's list index
    std::string quality;                // CboJpegQuality's text
    std::int16_t name_counter = 0;      // FCopy
};

// What the window's snapshot is asked for. Refuses (AppError) a typed size that is no size, as
// ParsePictureSize does, and a quality outside the "quality" option's range, for every file
// type.
SnapshotRequest RequestFromControls(const SnapshotControls& controls);

// What a batch's snapshot is asked for: the checked `options`, into `folder` (which ends in
// "/"), with the batch's name counter; `scroll_bar_width` is cut from a picture of a typed size
// unless --keep-scroll-bar is given.
SnapshotRequest RequestFromOptions(const CaptureOptions& options, const std::string& folder,
                                   std::int16_t name_counter, std::int32_t scroll_bar_width);

}  // namespace vistrel
