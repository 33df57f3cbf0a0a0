/*
 * Turns a rectangle of a surface into a picture file in the chosen format. SaveAsImage first has
 * CheckRectangle refuse sizes the surface cannot supply, then hands the work to that format's
 * encoder. The JPEG and PNG encoders return a status, which ThrowIfFailed turns into an AppError;
 * WriteBmp returns nothing to check here, so its failures arrive as exceptions.
 */
#include "imagewriter/save_as_image.h"

#include <string>
#include <system_error>

#include "base/app_error.h"
#include "base/picture_format.h"
#include "base/text.h"
#include "encoders/bmp_encoder.h"
#include "encoders/encoder_status.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/png_encoder.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

constexpr char kEncoderFailure[] = "Can not save image(GDI+ Error).:";

void ThrowIfFailed(const EncodeResult& result) {
    if (result.status != EncoderStatus::kOk) {
        // The status number ends the message, while the cause travels beside it as a separate
        // value.
        throw AppError(error_number::kImageNotSaved,
                       kEncoderFailure + std::to_string(StatusNumber(result.status)), result.cause);
    }
}

void CheckRectangle(const Surface& picture, std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) {
        throw AppError(error_number::kImageNotSaved,
                       "Can not save an image of " + PixelsText(width, height) +
                           ": the width and the height must be at least 1 pixel.");
    }
    // A size equal to the surface's passes: with an 800 by 600 surface, 800 by 600 is accepted and
    // 801 by 600 throws.
    if (width > picture.Width() || height > picture.Height()) {
        throw AppError(error_number::kImageNotSaved,
                       "Can not save an image of " + PixelsText(width, height) +
                           " from a drawing of only " +
                           PixelsText(picture.Width(), picture.Height()) + ".");
    }
}

}  // namespace

void SaveAsImage(PictureFormat format, const FileTarget& path, const Surface& picture,
                 std::int32_t width, std::int32_t height, std::uint8_t jpeg_quality) {
    CheckRectangle(picture, width, height);
    switch (format) {
        case PictureFormat::kBmp:
            WriteBmp(path, picture, width, height);
            break;
        case PictureFormat::kJpeg:
            ThrowIfFailed(SaveJpeg(picture, width, height, jpeg_quality, path));
            break;
        case PictureFormat::kPng:
            ThrowIfFailed(SavePng(picture, width, height, path));
            break;
    }
}

}  // namespace vistrel
