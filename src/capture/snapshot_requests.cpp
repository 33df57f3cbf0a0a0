/*
 * Turns either the window's control values or a batch's options into the SnapshotRequest that
 * TakeSnapshot takes. Control texts are parsed here and can throw AppError; the options are copied
 * without parsing.
 */
#include "capture/snapshot_requests.h"

#include "base/picture_format.h"
#include "capture/capture_option_table.h"
#include "capture/picture_size.h"

namespace vistrel {

SnapshotRequest RequestFromControls(const SnapshotControls& controls) {
    SnapshotRequest request;
    request.folder = controls.folder;
    // Unticked, the boxes go unparsed, so bad text in them cannot refuse a whole-document
    // snapshot.
    if (controls.custom_size)
        request.typed_size = ParsePictureSize(controls.width, controls.height);
    request.keep_scroll_bar = controls.keep_scroll_bar;
    request.scroll_bar_width = controls.scroll_bar_width;
    // On null, format stays empty: the picture is still drawn, but LocalStorage::Save writes
    // nothing.
    if (const PictureFormatInfo* format = FormatAtListIndex(controls.file_type)) {
        request.format = format->format;
    }
    request.jpeg_quality = ReadJpegQuality(controls.quality, "The JPEG quality");
    request.name_counter = controls.name_counter;
    return request;
}

SnapshotRequest RequestFromOptions(const CaptureOptions& options, const std::string& folder,
                                   std::int16_t name_counter, std::int32_t scroll_bar_width) {
    SnapshotRequest request;
    request.folder = folder;
    if (options.size) request.typed_size = PictureSize{options.size->width, options.size->height};
    request.keep_scroll_bar = options.keep_scroll_bar;
    // At scale 1, a typed width of 800 with a 15-pixel bar gives a file 785 wide.
    request.scroll_bar_width = request.typed_size ? scroll_bar_width : 0;
    request.format = options.format;
    request.jpeg_quality = options.quality;
    request.name_counter = name_counter;
    request.deferred_content_limit = options.wait_deferred;
    // Take ignores the element when typed_size is set.
    request.element = options.selector;
    request.padding = options.padding;
    return request;
}

}  // namespace vistrel
