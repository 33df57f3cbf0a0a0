/*
 * Tests two plain calculations on picture sizes, with no window or engine: the limit check that
 * throws an AppError when drawing a picture needs more memory than is available, and the scaling
 * of a CSS size to device pixels. Each test walks a table of cases, so a new boundary is one more
 * row.
 */
#include "capture/picture_size.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/app_error.h"
#include "base/picture_format.h"

namespace vistrel {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The free-memory check counts the bytes a pixel takes while it is drawn: 4 where the engine's
// drawing is used where it lies, 8 where it is copied.
TEST(PictureLimitsTest, FreeMemoryIsCountedAtTheDrawingsBytesPerPixel) {
    struct Case {
        std::uint64_t available;
        std::uint64_t bytes_per_pixel;
        bool refused;
    };
    // 1200 x 10,000 px: 45.8 MiB at 4 bytes a pixel, 91.6 MiB at 8.
    const Case cases[] = {
        {46 * kMiB, 4, false}, {45 * kMiB, 4, true}, {92 * kMiB, 8, false}, {91 * kMiB, 8, true}};
    for (const Case& c : cases) {
        // Wrapped in a lambda so that the refused and the accepted branch below run the very same
        // call.
        const auto check = [&] {
            CheckPictureLimits({1200, 10000}, 1200, PictureFormat::kPng, c.available, false,
                               c.bytes_per_pixel);
        };
        if (c.refused) {
            try {
                check();
                ADD_FAILURE() << c.available / kMiB << " MiB at " << c.bytes_per_pixel;
            } catch (const AppError& error) {
                EXPECT_NE(error.Description().find("Out of memory"), std::string::npos);
                // Whole-number division rounds down: 48,000,000 bytes give "45 MiB" and 96,000,000
                // give "91 MiB".
                EXPECT_NE(error.Description().find(
                              std::to_string(1200 * 10000 * c.bytes_per_pixel / kMiB) + " MiB"),
                          std::string::npos)
                    << error.Description();
            }
        } else {
            EXPECT_NO_THROW(check()) << c.available / kMiB << " MiB at " << c.bytes_per_pixel;
        }
    }
}

TEST(PictureLimitsTest, ScaledSizesAreDevicePixelsAndStopAtTheLargestSide) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        PictureSize css;
        std::int32_t scale;
        PictureSize device;
    };
    // Each side is scaled by itself: twice kMax does not fit 32 bits, so the width stays at kMax
    // while the height still goes from 5 to 10. A negative side is multiplied like the others.
    const Case cases[] = {{{783, 20667}, 1, {783, 20667}},
                          {{783, 20667}, 2, {1566, 41334}},
                          {{783, 20667}, 3, {2349, 62001}},
                          {{kMax, 5}, 2, {kMax, 10}},
                          {{-3, 5}, 2, {-6, 10}}};
    for (const Case& c : cases) {
        const PictureSize device = ScaledPictureSize(c.css, c.scale);
        EXPECT_EQ(device.width, c.device.width) << c.css.width << " x " << c.scale;
        EXPECT_EQ(device.height, c.device.height) << c.css.height << " x " << c.scale;
    }
}

}  // namespace
}  // namespace vistrel
