#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/picture_format.h"
#include "base/picture_limits.h"

namespace vistrel {

// The size of a picture to take, in pixels.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads the size boxes' texts as a picture size. Refuses, with AppError and a description that
// names the box and what it should hold, a text that is not a number, a number that is not a
// whole number of at least 1, or one beyond 32 bits ("nan" and "inf" are not numbers).
PictureSize ParsePictureSize(const std::string& width_text, const std::string& height_text);

// The same refusal for a size that comes as numbers (the document's): a side below 1 pixel.
void CheckPictureSides(PictureSize size);

// `size` in device pixels, `scale` of them to a CSS pixel each way; a side beyond 32 bits stays
// at the largest one, which every limit refuses.
PictureSize ScaledPictureSize(PictureSize size, std::int32_t scale);

// Refuses, with AppError, a picture the engine cannot draw, one this machine cannot hold
// (`available_memory`, when known, at `bytes_per_pixel` while it is drawn), a width left after
// cutting the scroll bar off that is below 1 pixel, and a picture too long for its `format`
// (none: no file type chosen). The advice for a picture too large to draw depends on whether
// "Custom Img Size" is ticked already (`custom_size`).
void CheckPictureLimits(PictureSize size, std::int32_t width_to_write,
                        std::optional<PictureFormat> format,
                        std::optional<std::uint64_t> available_memory, bool custom_size,
                        std::uint64_t bytes_per_pixel = kPeakBytesPerPixel);

}  // namespace vistrel
