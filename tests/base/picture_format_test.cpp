/*
 * Checks the lookups between picture formats and their names in both directions. Two tables feed
 * spellings to the extension and type-name lookups, where nullopt means no format. The last test
 * walks kPictureFormats itself, so a newly added row is checked too.
 */
#include "base/picture_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vistrel {
namespace {

TEST(PictureFormatTest, ExtensionsInAnyCaseNameTheirFormat) {
    const std::vector<std::pair<std::string, std::optional<PictureFormat>>> cases = {
        {".bmp", PictureFormat::kBmp},
        {".BMP", PictureFormat::kBmp},
        {".jpg", PictureFormat::kJpeg},
        {".JpG", PictureFormat::kJpeg},
        {".jpeg", PictureFormat::kJpeg},
        {".PNG", PictureFormat::kPng},
        {".gif", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"png", std::nullopt},
        {".png.txt", std::nullopt},
    };
    // The whole extension must match, dot included: ".JpG" gives kJpeg, while "png" and ".png.txt"
    // give nothing.
    for (const auto& [extension, format] : cases) {
        EXPECT_EQ(FormatOfExtension(extension), format) << extension;
    }
}

// The dot rule is reversed here: "Png" is a type name and ".png" is not.
TEST(PictureFormatTest, TypeNamesInAnyCaseNameTheirFormat) {
    const std::vector<std::pair<std::string, std::optional<PictureFormat>>> cases = {
        {"bmp", PictureFormat::kBmp}, {"JPEG", PictureFormat::kJpeg}, {"jpg", PictureFormat::kJpeg},
        {"Png", PictureFormat::kPng}, {"gif", std::nullopt},          {".png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, format] : cases) EXPECT_EQ(FormatOfTypeName(name), format) << name;
}

// Each format's file names carry the list's entry, and only JPEG takes the quality.
TEST(PictureFormatTest, EachFormatHasItsOwnEntryAndExtension) {
    EXPECT_EQ(ExtensionOf(PictureFormat::kBmp), ".BMP");
    EXPECT_EQ(ExtensionOf(PictureFormat::kJpeg), ".JPG");
    EXPECT_EQ(ExtensionOf(PictureFormat::kPng), ".PNG");
    // No format gives an empty extension rather than a default one.
    EXPECT_EQ(ExtensionOf(std::nullopt), "");
    for (const PictureFormatInfo& info : kPictureFormats) {
        // Compares addresses: InfoOf must return the table's own row, not an equal copy.
        EXPECT_EQ(&InfoOf(info.format), &info);
        EXPECT_EQ(FormatOfExtension(info.list_entry), info.format);
        EXPECT_EQ(FormatOfTypeName(info.type_name), info.format);
        EXPECT_EQ(info.uses_quality, info.format == PictureFormat::kJpeg);
    }
}

}  // namespace
}  // namespace vistrel
