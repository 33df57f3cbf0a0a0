// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared before it
#include <jpeglib.h>
// clang-format on
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "encoders/encoder_status.h"
#include "encoders/jpeg_encoder.h"
#include "support/decoded_picture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::DecodedPicture;
using testing::DecodePicture;
using testing::FileSizeLimit;
using testing::FolderEntries;
using testing::MakeTestSurface;
using testing::TempDir;

struct LibjpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void OnDecodeError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<LibjpegErrors*>(cinfo->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The file as libjpeg's own decompressor reads it, with the warnings it gave: a restart marker
// out of its turn or stray bytes in the coded data are warnings that other decoders pass over
// in silence. Empty when it refuses the file.
std::optional<DecodedPicture> DecodeWithLibjpeg(const std::string& path, long& warnings) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    jpeg_decompress_struct cinfo{};
    LibjpegErrors errors{};
    DecodedPicture picture;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnDecodeError;
    errors.pub.output_message = IgnoreMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    picture.format = "jpeg";
    picture.width = static_cast<int>(cinfo.output_width);
    picture.height = static_cast<int>(cinfo.output_height);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.rgb.data() +
                       static_cast<std::size_t>(cinfo.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    warnings = errors.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return picture;
}

struct Marker {
    int x;
    int y;
    std::uint8_t r, g, b;
};

// Flat 16 x 16 blocks on 16-pixel places, which JPEG keeps within a few levels in either
// sampling: at the top left, on each side of the rows where strips meet, and at the bottom.
std::vector<Marker> MarkersFor(int width, int height, int strip_rows) {
    std::vector<Marker> markers;
    const auto add = [&](int x, int y) {
        if (x < 0 || y < 0 || x + 16 > width || y + 16 > height) return;
        const auto n = static_cast<std::uint8_t>(markers.size());
        markers.push_back({x, y, static_cast<std::uint8_t>(40 + 50 * (n % 4)),
                           static_cast<std::uint8_t>(200 - 60 * (n % 3)),
                           static_cast<std::uint8_t>(30 + 70 * (n % 3))});
    };
    add(0, 0);
    for (int meet = strip_rows; meet < height; meet += strip_rows) {
        add(16 * ((meet / 7) % (width / 16 + 1)), meet - 16);
        add(16 * ((meet / 5) % (width / 16 + 1)), meet);
    }
    add((width - 16) / 16 * 16, (height - 16) / 16 * 16);
    return markers;
}

Surface SurfaceWithMarkers(int width, int height, const std::vector<Marker>& markers) {
    Surface surface = MakeTestSurface(width, height, static_cast<std::uint32_t>(width + height));
    for (const Marker& m : markers) {
        for (int y = m.y; y < m.y + 16; ++y) {
            for (int x = m.x; x < m.x + 16; ++x) {
                std::uint8_t* p = surface.Row(y) + 4 * x;
                p[0] = m.b, p[1] = m.g, p[2] = m.r;
            }
        }
    }
    return surface;
}

void ExpectMarkers(const DecodedPicture& picture, const std::vector<Marker>& markers) {
    for (const Marker& m : markers) {
        const std::uint8_t* p = picture.Pixel(m.x + 8, m.y + 8);
        EXPECT_NEAR(p[0], m.r, 4) << "marker at " << m.x << ", " << m.y;
        EXPECT_NEAR(p[1], m.g, 4) << "marker at " << m.x << ", " << m.y;
        EXPECT_NEAR(p[2], m.b, 4) << "marker at " << m.x << ", " << m.y;
    }
}

std::string Encoded(const Surface& surface, int width, int height, const JpegSettings& settings,
                    const std::string& path) {
    EXPECT_EQ(SaveJpeg(surface, width, height, 85, path, settings), EncoderStatus::kOk);
    return testing::ReadFileBytes(path);
}

struct SizeCase {
    const char* what;
    int width;
    int strips;  // height in whole strips, plus `extra_rows`
    int extra_rows;
};

// Heights around the strips' boundaries and widths that leave part of an MCU at the right.
std::vector<SizeCase> SizeCases() {
    return {
        {"one row", 1201, 0, 1},
        {"one MCU row", 640, 0, 8},
        {"one MCU row of 4:2:0", 640, 0, 16},
        {"one row short of a strip", 1203, 1, -1},
        {"one strip", 1200, 1, 0},
        {"a strip and a row", 1199, 1, 1},
        {"two strips and an MCU row and a row", 1200, 2, 17},
        {"one column", 1, 1, 1},
        {"narrow, a strip short of a row", 7, 2, -1},
    };
}

// Strips on threads must write the very bytes one compressor with a restart marker after every
// MCU row writes, whatever joins them; the file must decode without a warning (a restart
// marker's number out of turn only warns) to the places the picture has.
TEST(JpegStripsTest, StripsWriteTheOneThreadFileAndDecodeCleanly) {
    for (bool full_chroma : {true, false}) {
        for (const SizeCase& c : SizeCases()) {
            const int strip_rows = RowsPerJpegStrip(c.width, full_chroma);
            const int height = c.strips * strip_rows + c.extra_rows;
            SCOPED_TRACE(std::string(c.what) + ": " + std::to_string(c.width) + " x " +
                         std::to_string(height) + (full_chroma ? " 4:4:4" : " 4:2:0"));
            const std::vector<Marker> markers = MarkersFor(c.width, height, strip_rows);
            const Surface surface = SurfaceWithMarkers(c.width, height, markers);
            TempDir dir;
            JpegSettings one;
            one.full_chroma = full_chroma;
            one.threads = 1;
            one.restart_every_row = true;
            const std::string reference = Encoded(surface, c.width, height, one, dir.File("1.jpg"));
            for (int threads : {2, 3, 16}) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                JpegSettings strips = one;
                strips.threads = threads;
                const std::string path = dir.File("strips.jpg");
                EXPECT_TRUE(Encoded(surface, c.width, height, strips, path) == reference);
                long warnings = -1;
                const auto by_libjpeg = DecodeWithLibjpeg(path, warnings);
                ASSERT_TRUE(by_libjpeg);
                EXPECT_EQ(warnings, 0);
                ASSERT_EQ(by_libjpeg->width, c.width);
                ASSERT_EQ(by_libjpeg->height, height);
                ExpectMarkers(*by_libjpeg, markers);
                EXPECT_LT(testing::MeanAbsoluteError(*by_libjpeg, surface), 16.0);
                std::string error;
                const auto by_pixbuf = DecodePicture(path, &error);
                ASSERT_TRUE(by_pixbuf) << error;
                EXPECT_EQ(by_pixbuf->format, "jpeg");
                EXPECT_TRUE(by_pixbuf->rgb == by_libjpeg->rgb);
            }
        }
    }
}

// Left to choose, a tall picture goes in strips (it carries the restart markers) and a small
// one on one thread without them, as before strips; the quality reaches both.
TEST(JpegStripsTest, TheSizeChoosesStripsOrOneThread) {
    TempDir dir;
    const int width = 1200;
    const int tall = 6 * RowsPerJpegStrip(width, true) + 3;
    const Surface surface = MakeTestSurface(width, tall, 3);
    JpegSettings one;
    one.threads = 1;
    JpegSettings one_with_restarts = one;
    one_with_restarts.restart_every_row = true;
    for (int quality : {30, 95}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const auto file = [&](int height, const JpegSettings& settings) {
            const std::string path = dir.File("q.jpg");
            EXPECT_EQ(SaveJpeg(surface, width, height, quality, path, settings),
                      EncoderStatus::kOk);
            return testing::ReadFileBytes(path);
        };
        EXPECT_TRUE(file(tall, {}) == file(tall, one_with_restarts));
        EXPECT_TRUE(file(100, {}) == file(100, one));
        EXPECT_FALSE(file(100, one) == file(100, one_with_restarts));
    }
}

// The disk filling up while strips are still being encoded: in the first strip's headers,
// between strips and in the end marker. The old file stays and no temporary file is left.
TEST(JpegStripsTest, WriteFailingAnywhereLeavesTheOldFileAndNothingElse) {
    const int width = 1200, height = 9 * RowsPerJpegStrip(width, true) + 5;
    const Surface surface = testing::MakeNoiseSurface(width, height, 11);
    JpegSettings settings;
    settings.threads = 4;
    TempDir sizing;
    ASSERT_EQ(SaveJpeg(surface, width, height, 90, sizing.File("whole.jpg"), settings),
              EncoderStatus::kOk);
    const auto whole = static_cast<rlim_t>(std::filesystem::file_size(sizing.File("whole.jpg")));
    for (const rlim_t limit : {rlim_t{100}, whole / 3, whole - 2, whole - 1}) {
        SCOPED_TRACE("writes fail beyond " + std::to_string(limit) + " of " +
                     std::to_string(whole) + " bytes");
        TempDir dir;
        testing::WriteFileBytes(dir.Path() / "page.jpg", "old picture");
        EncodeResult result;
        {
            FileSizeLimit full(limit);
            result = SaveJpeg(surface, width, height, 90, dir.File("page.jpg"), settings);
        }
        EXPECT_EQ(result.status, EncoderStatus::kFileSystemFailed);
        EXPECT_NE(result.cause.find("File too large"), std::string::npos) << result.cause;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.jpg"});
        EXPECT_EQ(testing::ReadFileBytes(dir.Path() / "page.jpg"), "old picture");
    }
}

}  // namespace
}  // namespace vistrel
