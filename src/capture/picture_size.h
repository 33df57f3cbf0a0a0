#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/picture_format.h"

namespace vistrel {

// The size of a picture to take, in pixels.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads the size boxes' texts as a picture size. Refuses, with AppError and a description that
// names the box and what it should hold, a text that is not a number, a number that is not a
// whole number of at least 1, or one beyond 32 bits.
PictureSize ParsePictureSize(const std::string& width_text, const std::string& height_text);

// The same refusal for a size that comes as numbers (the document's): a side below 1 pixel.
void CheckPictureSides(PictureSize size);

// Refuses, with AppError, a picture the engine cannot draw, one this machine cannot hold
// (`available_memory`, when known), a width left after cutting the scroll bar off that is
// below 1 pixel, and a picture too long for its `format` (none: no file type chosen).
void CheckPictureLimits(PictureSize size, std::int32_t width_to_write,
                        const PictureFormatInfo* format,
                        std::optional<std::uint64_t> available_memory);

// The JPEG quality list's text as a byte.
std::uint8_t ParseQualityByte(const std::string& text);

}  // namespace vistrel
