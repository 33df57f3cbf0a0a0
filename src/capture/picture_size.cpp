/*
 * Turns typed sides into a picture size and refuses sizes that cannot be drawn or saved.
 * ParsePictureSize reads the texts, CheckPictureSides applies the same lower limit to sides that
 * are numbers already, ScaledPictureSize multiplies them, and CheckPictureLimits compares a size
 * with what the engine, the memory and the file format take. A refusal is thrown as an AppError
 * with a text for the user. Sides have to be at least 1 before CheckPictureLimits, which
 * multiplies them unsigned.
 */
#include "capture/picture_size.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/app_error.h"
#include "base/picture_limits.h"
#include "base/text.h"

namespace vistrel {

namespace {

// What the boxes' texts may have around their numbers.
constexpr std::string_view kBlanks = " \t";

// The formats that take a picture `format` is too long for, as the list names them, the last
// first: ".PNG or .BMP".
std::string LongerFormats(const PictureFormatInfo& format) {
    std::string names;
    for (auto it = kPictureFormats.rbegin(); it != kPictureFormats.rend(); ++it) {
        // A format with the same limit would refuse the picture as well, so only those with a
        // larger one are named.
        if (it->largest_side <= format.largest_side) continue;
        if (!names.empty()) names += " or ";
        names += it->list_entry;
    }
    return names;
}

[[noreturn]] void RefuseSide(const std::string& text, const char* what) {
    throw AppError(error_number::kInvalidValue, std::string("The picture ") + what +
                                                    " must be a whole number of pixels, " +
                                                    "at least 1; it is \"" + text + "\".");
}

// Reads a double rather than an integer, so each kind of mistake gets its own message: "640" and
// "1e3" pass as 640 and 1000, "12px" is not a number, "3000000000" is too large, and "2.5" and "0"
// are not whole numbers from 1 up.
std::int32_t ParseSide(const std::string& text, const char* what) {
    const std::string trimmed = Trim(text, kBlanks);
    double value = 0;
    const char* begin = trimmed.data();
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars reads "nan" and "inf" as numbers; no one types them as a number of pixels.
    if (trimmed.empty() || error == std::errc::invalid_argument || stop != end ||
        std::isnan(value) || std::isinf(value)) {
        throw AppError(error_number::kNotANumber, std::string("Type mismatch: the picture ") +
                                                      what + " \"" + text +
                                                      "\" is not a number of pixels.");
    }
    const auto limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // For "1e999" from_chars reports a range error and leaves `value` at 0, so the error has to be
    // tested before the value is used.
    if (error == std::errc::result_out_of_range || !(value <= limit)) {
        throw AppError(error_number::kNumberTooLarge,
                       std::string("Overflow: the picture ") + what + " \"" + text +
                           "\" is larger than " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()) + " pixels.");
    }
    // The upper limit has to be checked before the cast below: converting a double that does not
    // fit is undefined.
    if (value < 1 || std::floor(value) != value) RefuseSide(text, what);
    return static_cast<std::int32_t>(value);
}

// Rounds down: 1,572,864 bytes are shown as "1 MiB".
std::string Mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

PictureSize ParsePictureSize(const std::string& width_text, const std::string& height_text) {
    PictureSize size;
    size.width = ParseSide(width_text, "width");
    size.height = ParseSide(height_text, "height");
    return size;
}

void CheckPictureSides(PictureSize size) {
    if (size.width < 1) RefuseSide(std::to_string(size.width), "width");
    if (size.height < 1) RefuseSide(std::to_string(size.height), "height");
}

// A scale below 1 counts as 1. The product is taken in 64 bits and held at the 32-bit maximum:
// 1,000,000 x 3,000 gives 2,147,483,647, not a wrapped number.
PictureSize ScaledPictureSize(PictureSize size, std::int32_t scale) {
    const auto side = [scale](std::int32_t css) {
        const std::int64_t pixels = std::int64_t{css} * std::max(scale, 1);
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(pixels, std::numeric_limits<std::int32_t>::max()));
    };
    return PictureSize{side(size.width), side(size.height)};
}

void CheckPictureLimits(PictureSize size, std::int32_t width_to_write,
                        std::optional<PictureFormat> format,
                        std::optional<std::uint64_t> available_memory, bool custom_size,
                        std::uint64_t bytes_per_pixel) {
    // Even two sides at the 32-bit maximum, times 4 bytes, stay below 2^64.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    const std::string dimensions =
        std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (!EngineCanDraw(size.width, size.height)) {
        throw AppError(error_number::kOutOfMemory,
                       "The picture of " + dimensions + " is too large to draw: it needs " +
                           Mebibytes(pixels * 4) + ", and the browser engine draws less than " +
                           Mebibytes(kMaxDrawingBytes) + " at once (width x height x 4 bytes). " +
                           (custom_size ? "Type a smaller size."
                                        : "Tick \"Custom Img Size\" and type a smaller size."));
    }
    // Without a known amount of memory this check is skipped; a picture that needs exactly what is
    // available passes.
    if (available_memory && pixels * bytes_per_pixel > *available_memory) {
        throw AppError(error_number::kOutOfMemory,
                       "Out of memory: the picture of " + dimensions + " needs " +
                           Mebibytes(pixels * bytes_per_pixel) +
                           " while it is drawn, and this machine has " +
                           Mebibytes(*available_memory) + " available.");
    }
    // The width left can be negative: a picture 10 wide with a bar of 15 gives -5, and the message
    // gets the 15 back as 10 - (-5).
    if (width_to_write < 1) {
        throw AppError(error_number::kInvalidValue,
                       "The picture width of " + std::to_string(size.width) +
                           " pixels leaves nothing once the scroll bar's " +
                           std::to_string(size.width - width_to_write) +
                           " pixels are cut off; tick \"Grab V.ScrollBar\" or take a wider "
                           "picture.");
    }
    // The format's limit applies to the width written, not the width drawn: 800 drawn and 785
    // written is checked as 785. With no format given, this check is skipped.
    const PictureFormatInfo* info = format ? &InfoOf(*format) : nullptr;
    if (info != nullptr &&
        (width_to_write > info->largest_side || size.height > info->largest_side)) {
        throw AppError(error_number::kInvalidValue,
                       "A " + std::string(info->name) + " picture can be at most " +
                           std::to_string(info->largest_side) +
                           " pixels wide and high, and this one is " +
                           std::to_string(width_to_write) + " x " + std::to_string(size.height) +
                           " pixels. Choose " + LongerFormats(*info) + " for it.");
    }
}

}  // namespace vistrel
