#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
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
    std::string_view type_name;   // as --type names it
    std::int32_t largest_side;    // the longest width or height the format can hold
    bool uses_quality;            // whether the JPEG quality list applies
};

// The formats, in the order of the file type list.
inline constexpr std::array<PictureFormatInfo, 3> kPictureFormats = {{
    {PictureFormat::kBmp, ".BMP", "BMP", "bmp", std::numeric_limits<std::int32_t>::max(), false},
    {PictureFormat::kJpeg, ".JPG", "JPEG", "jpeg", kMaxJpegSide, true},
    {PictureFormat::kPng, ".PNG", "PNG", "png", std::numeric_limits<std::int32_t>::max(), false},
}};

// What the table says of `format`.
const PictureFormatInfo& InfoOf(PictureFormat format);

// The extension a picture of `format` is named with (".PNG"); empty for none.
std::string ExtensionOf(std::optional<PictureFormat> format);

// The format at `index` in the file type list; null for none (-1) or out of range.
const PictureFormatInfo* FormatAtListIndex(int index);

// The format a file name's extension stands for (".png", ".jpg", ".jpeg", ".bmp", in any
// case); none for any other.
std::optional<PictureFormat> FormatOfExtension(std::string_view extension);

// The format --type names ("bmp", "jpeg" or "jpg", "png", in any case); none for any other.
std::optional<PictureFormat> FormatOfTypeName(std::string_view name);

}  // namespace vistrel
