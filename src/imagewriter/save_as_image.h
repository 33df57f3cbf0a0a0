#pragma once

#include <cstdint>

#include "base/picture_format.h"
#include "base/surface.h"
#include "system/atomic_file.h"

namespace vistrel {

// Writes the rectangle (0, 0, width, height) of `picture` as a picture file of `format`,
// whatever the path's name says: a 24-bit bottom-up BMP, a JPEG of quality `jpeg_quality`, or a
// PNG. The file appears only when complete: a failure leaves the folder as it was, and an
// existing file is replaced only by a whole picture. A new-file target
// (FileTarget::next_when_taken) replaces nothing: the picture goes under the first of its names
// that is free when the picture is put in place.
//
// Throws AppError:
// - 5 "Can not save BMP image.:0" when a BMP file cannot be written;
// - 5 "Can not save image(GDI+ Error).:<status>" when a JPEG or PNG cannot be made or written,
//   <status> numbered as in encoders/encoder_status.h;
//   each of the two with the file system's cause (Cause()) when it was the file that failed;
// - 5 with its own text for a size below 1 or a rectangle beyond the surface, and 6 for a BMP
//   larger than its header's 32-bit fields can describe, before anything is written.
void SaveAsImage(PictureFormat format, const FileTarget& path, const Surface& picture,
                 std::int32_t width, std::int32_t height, std::uint8_t jpeg_quality);

}  // namespace vistrel
