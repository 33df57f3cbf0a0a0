#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vistrel {

enum class PictureFormat { kBmp, kJpeg, kPng };

// The longest side a JPEG file can hold.
inline constexpr std::int32_t kMaxJpegSide = 65'500;

// One picture format as the window lists it and the image writer writes it.
struct PictureFormatInfo {
    PictureFormat format;
    std::string_view list_entry;  // the file type list's entry, also the file names' extension
    std::string_view name;        // for messages
    std::int32_t largest_side;    // the longest width or height the format can hold
    bool uses_quality;            // whether the JPEG quality list applies
};

// The formats, in the order of the file type list.
inline constexpr std::array<PictureFormatInfo, 3> kPictureFormats = {{
    {PictureFormat::kBmp, ".BMP", "BMP", std::numeric_limits<std::int32_t>::max(), false},
    {PictureFormat::kJpeg, ".JPG", "JPEG", kMaxJpegSide, true},
    {PictureFormat::kPng, ".PNG", "PNG", std::numeric_limits<std::int32_t>::max(), false},
}};

// The format at `index` in the file type list; null for none (-1) or out of range.
const PictureFormatInfo* FormatAtListIndex(int index);

// The format whose extension is `extension` (".bmp", in any case); null for any other.
const PictureFormatInfo* FormatOfExtension(std::string_view extension);

}  // namespace vistrel
