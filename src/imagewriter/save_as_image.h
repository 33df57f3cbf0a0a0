#pragma once

#include <cstdint>
#include <string>

#include "base/surface.h"

namespace vistrel {

// Writes the rectangle (0, 0, width, height) of `picture` as a picture file whose format
// follows the path's extension, in any case: ".bmp" a 24-bit bottom-up BMP, ".jpg" a JPEG of
// quality `jpeg_quality`, ".png" a PNG. Any other extension writes nothing and returns normally.
// The file appears only when complete: a failure leaves the folder as it was, and an existing
// file is replaced only by a whole picture.
//
// Throws AppError:
// - 5 "Can not save BMP image.:0" when a BMP file cannot be written;
// - 5 "Can not save image(GDI+ Error).:<status>" when a JPEG or PNG cannot be made or written,
//   <status> numbered as in platform/encoder_status.h;
//   each of the two with the file system's cause (Cause()) when it was the file that failed;
// - 5 with its own text for a size below 1 or a rectangle beyond the surface, and 6 for a BMP
//   larger than its header's 32-bit fields can describe, before anything is written.
void SaveAsImage(const std::string& path, const Surface& picture, std::int32_t width,
                 std::int32_t height, std::uint8_t jpeg_quality);

// The part of `path` from its last "." to its end, dot included; the whole path when it holds
// no ".".
std::string GetExtension(const std::string& path);

}  // namespace vistrel
