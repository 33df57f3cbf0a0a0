/*
 * Looks picture formats up in one constant table, by enum value, list position, extension or type
 * name. The enum's values double as table positions, and both text searches lower the caller's
 * text first.
 */
#include "base/picture_format.h"

#include <string>

#include "base/text.h"

namespace vistrel {

// InfoOf finds a format at its own place in the list.
static_assert(kPictureFormats[0].format == PictureFormat::kBmp &&
              kPictureFormats[1].format == PictureFormat::kJpeg &&
              kPictureFormats[2].format == PictureFormat::kPng);

const PictureFormatInfo& InfoOf(PictureFormat format) {
    return kPictureFormats[static_cast<std::size_t>(format)];
}

std::string ExtensionOf(std::optional<PictureFormat> format) {
    return format ? std::string(InfoOf(*format).list_entry) : std::string();
}

const PictureFormatInfo* FormatAtListIndex(int index) {
    // Tested while still signed: -1 cast to std::size_t would become a huge index.
    if (index < 0 || index >= static_cast<int>(kPictureFormats.size())) return nullptr;
    return &kPictureFormats[static_cast<std::size_t>(index)];
}

std::optional<PictureFormat> FormatOfExtension(std::string_view extension) {
    const std::string wanted = LowerCase(std::string(extension));
    // The table holds one extension per format, so the longer JPEG spelling needs its own test.
    if (wanted == ".jpeg") return PictureFormat::kJpeg;
    for (const PictureFormatInfo& info : kPictureFormats) {
        if (LowerCase(std::string(info.list_entry)) == wanted) return info.format;
    }
    return std::nullopt;
}

std::optional<PictureFormat> FormatOfTypeName(std::string_view name) {
    const std::string wanted = LowerCase(std::string(name));
    if (wanted == "jpg") return PictureFormat::kJpeg;
    for (const PictureFormatInfo& info : kPictureFormats) {
        // The table's type names are already lower case.
        if (info.type_name == wanted) return info.format;
    }
    return std::nullopt;
}

}  // namespace vistrel
