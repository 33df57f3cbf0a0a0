#include "capture/picture_size.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/app_error.h"
#include "base/picture_limits.h"

namespace vistrel {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::int32_t ParseSide(const std::string& text, const char* what) {
    const std::string trimmed = Trim(text);
    double value = 0;
    const char* begin = trimmed.data();
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (trimmed.empty() || error == std::errc::invalid_argument || stop != end) {
        throw AppError(error_number::kTypeMismatch, std::string("Type mismatch: the picture ") +
                                                        what + " \"" + text +
                                                        "\" is not a number of pixels.");
    }
    const auto limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (error == std::errc::result_out_of_range || !(value <= limit)) {
        throw AppError(error_number::kOverflow,
                       std::string("Overflow: the picture ") + what + " \"" + text +
                           "\" is larger than " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()) + " pixels.");
    }
    if (value < 1 || std::floor(value) != value) {
        throw AppError(error_number::kInvalidPropertyValue,
                       std::string("The picture ") + what + " must be a whole number of pixels, " +
                           "at least 1; it is \"" + text + "\".");
    }
    return static_cast<std::int32_t>(value);
}

std::string Mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

PictureSize ParsePictureSize(const std::string& width_text, const std::string& height_text) {
    PictureSize size;
    size.width = ParseSide(width_text, "width");
    size.height = ParseSide(height_text, "height");
    return size;
}

void CheckPictureLimits(PictureSize size, std::int32_t width_to_write, const std::string& extension,
                        std::optional<std::uint64_t> available_memory) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    const std::string dimensions =
        std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (pixels * 4 >= kMaxDrawingBytes) {
        throw AppError(
            error_number::kOutOfMemory,
            "The picture of " + dimensions + " is too large to draw: it needs " +
                Mebibytes(pixels * 4) +
                ", and the browser engine draws less than 2048 MiB at once "
                "(width x height x 4 bytes). Tick \"Custom Img Size\" and type a smaller "
                "size.");
    }
    if (available_memory && pixels * kPeakBytesPerPixel > *available_memory) {
        throw AppError(error_number::kOutOfMemory,
                       "Out of memory: the picture of " + dimensions + " needs " +
                           Mebibytes(pixels * kPeakBytesPerPixel) +
                           " while it is drawn, and this machine has " +
                           Mebibytes(*available_memory) + " available.");
    }
    if (width_to_write < 1) {
        throw AppError(error_number::kInvalidPropertyValue,
                       "The picture width of " + std::to_string(size.width) +
                           " pixels leaves nothing once the scroll bar's " +
                           std::to_string(size.width - width_to_write) +
                           " pixels are cut off; tick \"Grab V.ScrollBar\" or take a wider "
                           "picture.");
    }
    std::string type = extension;
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type == ".jpg" && (width_to_write > kMaxJpegSide || size.height > kMaxJpegSide)) {
        throw AppError(
            error_number::kInvalidPropertyValue,
            "A JPEG picture can be at most 65500 pixels wide and high, and this one is " +
                std::to_string(width_to_write) + " x " + std::to_string(size.height) +
                " pixels. Choose .PNG or .BMP for it.");
    }
}

std::uint8_t ParseQualityByte(const std::string& text) {
    const std::string trimmed = Trim(text);
    int value = 0;
    const auto [stop, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || error != std::errc{} || stop != trimmed.data() + trimmed.size()) {
        throw AppError(error_number::kTypeMismatch,
                       "Type mismatch: the JPEG quality \"" + text + "\" is not a number.");
    }
    if (value < 0 || value > 255) {
        throw AppError(error_number::kOverflow,
                       "Overflow: the JPEG quality " + trimmed + " is not between 0 and 255.");
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace vistrel
