/*
 * Writes generated surfaces through SavePng and SaveJpeg into a temporary folder, reads the files
 * back with DecodePicture and compares the result with the source surface. PNG must come back
 * without one differing pixel, while JPEG, being lossy, is held to a mean error or compared
 * between two settings. The last test checks that sizes which do not fit the surface are refused
 * and leave nothing on disk. Each test makes its own surface and TempDir, so the tests can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoders/encoder_status.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/png_encoder.h"
#include "support/decoded_picture.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::DecodePicture;
using testing::FolderEntries;
using testing::MakeTestSurface;
using testing::TempDir;

// Every filter and strategy of libpng's writer must give a PNG that decodes to exactly the source,
// which catches a filter fed the wrong bytes (the fourth byte not dropped, red and blue not
// swapped).
TEST(PngEncoderTest, EverySettingIsLossless) {
    // With the fourth byte dropped, a PNG row holds 131 * 3 = 393 bytes, while the surface uses
    // four bytes a pixel. The odd width keeps the row length from being a multiple of four.
    const Surface surface = MakeTestSurface(131, 97, 17);
    const std::vector<PngFilter> filters = {
        PngFilter::kNone,  PngFilter::kSub,      PngFilter::kUp,       PngFilter::kAverage,
        PngFilter::kPaeth, PngFilter::kAdaptive, PngFilter::kNoneOrSub};
    const std::vector<PngStrategy> strategies = {PngStrategy::kDefault, PngStrategy::kFiltered,
                                                 PngStrategy::kRle, PngStrategy::kHuffmanOnly};
    TempDir dir;
    for (PngFilter filter : filters) {
        for (PngStrategy strategy : strategies) {
            // Level 0 stores the data uncompressed, 1 is zlib's fastest and 9 its strongest. With
            // 7 filters and 4 strategies this makes 7 * 4 * 4 = 112 files.
            for (int level : {0, 1, 6, 9}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(filter)) + "/" +
                             std::to_string(static_cast<int>(strategy)) + "/" +
                             std::to_string(level));
                const std::string path = dir.File("p.png");
                // Ends the test when a save fails: the rounds share one file name, so going on
                // could decode the picture of the round before.
                ASSERT_EQ(
                    SavePng(surface, 131, 97, path, {level, strategy, filter, PngDeflate::kLibpng}),
                    EncoderStatus::kOk);
                auto decoded = DecodePicture(path);
                ASSERT_TRUE(decoded);
                EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
            }
        }
    }
}

// One pixel wide or high: libpng drops the filters such rows cannot use.
TEST(PngEncoderTest, PicturesOfOnePixelSideAreLossless) {
    const Surface surface = MakeTestSurface(9, 9, 23);
    TempDir dir;
    // The surface stays 9 x 9 while the sizes shrink, so each save takes only a part of it; that
    // is why the decoded size is checked besides the pixels.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {1, 9}, {9, 1}}) {
        for (PngFilter filter : {PngFilter::kNoneOrSub, PngFilter::kAdaptive, PngFilter::kPaeth}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " filter " +
                         std::to_string(static_cast<int>(filter)));
            const std::string path = dir.File("p.png");
            ASSERT_EQ(SavePng(surface, width, height, path, {1, PngStrategy::kDefault, filter}),
                      EncoderStatus::kOk);
            auto decoded = DecodePicture(path);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->width, width);
            EXPECT_EQ(decoded->height, height);
            EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
        }
    }
}

TEST(JpegEncoderTest, EverySettingDecodesCloseToTheSource) {
    const Surface surface = MakeTestSurface(120, 90, 19);
    TempDir dir;
    for (bool full_chroma : {true, false}) {
        for (bool fast_dct : {true, false}) {
            SCOPED_TRACE(std::to_string(full_chroma) + "/" + std::to_string(fast_dct));
            const std::string path = dir.File("p.jpg");
            ASSERT_EQ(SaveJpeg(surface, 120, 90, 90, path, {full_chroma, fast_dct}),
                      EncoderStatus::kOk);
            auto decoded = DecodePicture(path);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->width, 120);
            EXPECT_EQ(decoded->height, 90);
            // One bound serves all four combinations, so it must also leave room for reduced
            // chroma together with the fast DCT.
            EXPECT_LT(testing::MeanAbsoluteError(*decoded, surface), 10.0);
        }
    }
}

// Full colour resolution is chosen for coloured text: it must show as a smaller error on it.
TEST(JpegEncoderTest, FullChromaKeepsColouredDetailCloser) {
    Surface surface(64, 64);
    surface.Fill(0xFFFFFFFF);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Diagonal strokes one pixel wide: row 0 has them at x = 0, 3, 6, row 1 at x = 2, 5,
            // 8. They are narrower than the 2 x 2 block that shares one colour sample in 4:2:0, so
            // there red is mixed with the white beside it.
            if ((x + y) % 3 == 0) {
                std::uint8_t* p = surface.Row(y) + 4 * x;
                // The bytes lie in the order blue, green, red; the fourth keeps the 0xFF from
                // Fill.
                p[0] = 0, p[1] = 0, p[2] = 230;  // thin red strokes
            }
        }
    }
    TempDir dir;
    ASSERT_EQ(SaveJpeg(surface, 64, 64, 90, dir.File("444.jpg"), {true, false}),
              EncoderStatus::kOk);
    ASSERT_EQ(SaveJpeg(surface, 64, 64, 90, dir.File("420.jpg"), {false, false}),
              EncoderStatus::kOk);
    auto full = DecodePicture(dir.File("444.jpg"));
    auto half = DecodePicture(dir.File("420.jpg"));
    ASSERT_TRUE(full);
    ASSERT_TRUE(half);
    // Quality and DCT are the same for both files, so the difference comes from the chroma setting
    // alone and no fixed threshold is needed.
    EXPECT_LT(testing::MeanAbsoluteError(*full, surface),
              testing::MeanAbsoluteError(*half, surface));
}

TEST(PictureEncodersTest, RectangleOutsideTheSurfaceIsAnInvalidParameter) {
    const Surface surface = MakeTestSurface(10, 10);
    TempDir dir;
    // An empty side, a side one pixel past the 10 x 10 surface, and a negative width.
    const std::vector<std::pair<int, int>> sizes = {{0, 10}, {10, 0}, {11, 10}, {10, 11}, {-3, 4}};
    for (const auto& [width, height] : sizes) {
        EXPECT_EQ(SaveJpeg(surface, width, height, 80, dir.File("a.jpg")),
                  EncoderStatus::kInvalidParameter);
        EXPECT_EQ(SavePng(surface, width, height, dir.File("a.png")),
                  EncoderStatus::kInvalidParameter);
    }
    // A refused save must not leave an empty or partial file behind.
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

}  // namespace
}  // namespace vistrel
