#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "encoders/encoder_status.h"
#include "encoders/parallel_deflate.h"
#include "encoders/png_encoder.h"
#include "support/decoded_picture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::DecodedPicture;
using testing::DecodePicture;
using testing::FileSizeLimit;
using testing::FolderEntries;
using testing::MakeNoiseSurface;
using testing::MakeTestSurface;
using testing::TempDir;

// The file as libpng reads it (its own checks of every CRC and of the zlib stream's
// Adler-32 on); empty with libpng's message when it refuses the file.
std::optional<DecodedPicture> DecodeWithLibpng(const std::string& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    DecodedPicture picture;
    picture.format = "png";
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

Surface Uniform(int width, int height) {
    Surface surface(width, height);
    surface.Fill(0x80F0E0D0u);
    return surface;
}

std::uint32_t BigEndianAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

// The file's structure read by hand, as the strictest reader would: the signature, chunks
// IHDR, IDAT..., IEND each with its CRC right, and the IDAT chunks joined one zlib stream
// that zlib inflates to its end with the Adler-32 it carries matching (decoders may take a
// picture whose rows all arrived without looking at that checksum).
void ExpectWellFormed(const std::string& path, int width, int height) {
    const std::string bytes = testing::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    std::vector<std::string> types;
    std::string stream;
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = BigEndianAt(bytes, at);
        ASSERT_LE(at + 12 + length, bytes.size());
        const std::string type = bytes.substr(at + 4, 4);
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4),
                               static_cast<uInt>(length + 4));
        EXPECT_EQ(BigEndianAt(bytes, at + 8 + length), crc) << type << " at " << at;
        if (type == "IDAT") stream += bytes.substr(at + 8, length);
        if (types.empty() || types.back() != type) types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const std::size_t expected = static_cast<std::size_t>(height) * (3 * width + 1);
    std::vector<std::uint8_t> rows(expected + 1);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = rows.data();
    z.avail_out = static_cast<uInt>(rows.size());
    const int result = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    const std::size_t left = z.avail_in;
    inflateEnd(&z);
    EXPECT_EQ(result, Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
    EXPECT_EQ(produced, expected);
    EXPECT_EQ(left, 0u);
}

// Writes `surface` and checks the file with both decoders, pixel for pixel.
void ExpectExactFile(const Surface& surface, int width, int height, const PngSettings& settings) {
    TempDir dir;
    const std::string path = dir.File("p.png");
    ASSERT_EQ(SavePng(surface, width, height, path, settings), EncoderStatus::kOk);
    ExpectWellFormed(path, width, height);
    std::string error;
    const auto by_libpng = DecodeWithLibpng(path, error);
    ASSERT_TRUE(by_libpng) << error;
    EXPECT_EQ(by_libpng->width, width);
    EXPECT_EQ(by_libpng->height, height);
    EXPECT_EQ(testing::DifferingPixels(*by_libpng, surface), 0);
    const auto by_pixbuf = DecodePicture(path, &error);
    ASSERT_TRUE(by_pixbuf) << error;
    EXPECT_EQ(by_pixbuf->format, "png");
    EXPECT_EQ(by_pixbuf->width, width);
    EXPECT_EQ(by_pixbuf->height, height);
    EXPECT_EQ(testing::DifferingPixels(*by_pixbuf, surface), 0);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"p.png"});
}

enum class Content { kPage, kUniform, kNoise };

struct SizeCase {
    const char* what;
    int width;
    int height;
    Content content;
};

// Sizes around the pieces' boundaries, where a dictionary, a flush or a checksum handed from
// one piece to the next would go wrong. 1200 and 1203 pixels wide are several hundred rows a
// piece; 5 wide is tens of thousands.
std::vector<SizeCase> SizeCases() {
    const int rows = RowsPerPngPiece(1200);
    const int rows_odd = RowsPerPngPiece(1203);
    const int rows_narrow = RowsPerPngPiece(5);
    return {
        {"one pixel", 1, 1, Content::kNoise},
        {"one row", 1203, 1, Content::kPage},
        {"one column", 1, 700, Content::kPage},
        {"smaller than one piece", 1201, rows / 3, Content::kPage},
        {"exactly one piece", 1200, rows, Content::kPage},
        {"one piece and one row", 1200, rows + 1, Content::kPage},
        {"one row short of two pieces", 1200, 2 * rows - 1, Content::kNoise},
        {"many pieces and one row", 1203, 7 * rows_odd + 1, Content::kPage},
        {"uniform, pieces and a row", 1203, 3 * rows_odd + 1, Content::kUniform},
        {"noise, pieces and a row", 1203, 3 * rows_odd + 1, Content::kNoise},
        {"narrow, one piece and one row", 5, rows_narrow + 1, Content::kNoise},
        {"width 2 mod 4", 1202, rows + 1, Content::kPage},
        {"width 3 mod 4", 1199, rows + 1, Content::kNoise},
    };
}

Surface SurfaceFor(const SizeCase& c) {
    switch (c.content) {
        case Content::kUniform:
            return Uniform(c.width, c.height);
        case Content::kNoise:
            return MakeNoiseSurface(c.width, c.height,
                                    static_cast<std::uint32_t>(c.width * 31 + c.height));
        case Content::kPage:
            break;
    }
    return MakeTestSurface(c.width, c.height, 7);
}

TEST(ParallelPngTest, EverySizeDecodesPixelForPixelWithBothDecoders) {
    for (const SizeCase& c : SizeCases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        const Surface surface = SurfaceFor(c);
        ExpectExactFile(surface, c.width, c.height, PngSettings{});
    }
}

// Each deflate, filter and thread count must give the same pixels; one thread and more
// threads than pieces are the edges of the scheduling.
TEST(ParallelPngTest, EveryDeflateFilterAndThreadCountIsLossless) {
    const int width = 1203, height = 3 * RowsPerPngPiece(1203) + 1;
    const Surface surface = MakeTestSurface(width, height, 29);
    struct Deflate {
        PngDeflate deflate;
        int level;
    };
    const std::vector<Deflate> deflates = {{PngDeflate::kIsalPieces, 0},
                                           {PngDeflate::kIsalPieces, 1},
                                           {PngDeflate::kIsalPieces, 3},
                                           {PngDeflate::kZlibPieces, 1},
                                           {PngDeflate::kZlibPieces, 6}};
    const std::vector<PngFilter> filters = {
        PngFilter::kNone,  PngFilter::kSub,      PngFilter::kUp,       PngFilter::kAverage,
        PngFilter::kPaeth, PngFilter::kAdaptive, PngFilter::kNoneOrSub};
    for (const Deflate& d : deflates) {
        for (PngFilter filter : filters) {
            for (int threads : {1, 2, 16}) {
                SCOPED_TRACE("deflate " + std::to_string(static_cast<int>(d.deflate)) + " level " +
                             std::to_string(d.level) + " filter " +
                             std::to_string(static_cast<int>(filter)) + " threads " +
                             std::to_string(threads));
                PngSettings settings;
                settings.deflate = d.deflate;
                settings.zlib_level = d.level;
                settings.isal_level = d.level;
                settings.filter = filter;
                settings.threads = threads;
                ExpectExactFile(surface, width, height, settings);
            }
        }
    }
}

TEST(ParallelPngTest, LevelsBeyondTheDeflatesRangeAreInvalidAndWriteNothing) {
    const Surface surface = MakeTestSurface(8, 8);
    TempDir dir;
    PngSettings isal;
    isal.deflate = PngDeflate::kIsalPieces;
    isal.isal_level = 4;
    EXPECT_EQ(SavePng(surface, 8, 8, dir.File("a.png"), isal), EncoderStatus::kInvalidParameter);
    PngSettings zlib;
    zlib.deflate = PngDeflate::kZlibPieces;
    zlib.zlib_level = 10;
    EXPECT_EQ(SavePng(surface, 8, 8, dir.File("a.png"), zlib), EncoderStatus::kInvalidParameter);
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// The disk filling up while the workers still compress: in the first piece, between pieces,
// and in the last bytes (the checksum and the end chunk). Every time the save answers the
// file system's failure, the old file stays as it was and no temporary file is left.
TEST(ParallelPngTest, WriteFailingAnywhereLeavesTheOldFileAndNothingElse) {
    const int width = 1200, height = 6 * RowsPerPngPiece(1200) + 1;
    const Surface surface =
        MakeNoiseSurface(width, height, 5);  // noise: about 3 bytes a pixel on disk
    TempDir sizing;
    ASSERT_EQ(SavePng(surface, width, height, sizing.File("whole.png")), EncoderStatus::kOk);
    const auto whole = static_cast<rlim_t>(std::filesystem::file_size(sizing.File("whole.png")));
    for (const rlim_t limit : {rlim_t{100}, rlim_t{300 * 1024}, whole / 2, whole - 30, whole - 1}) {
        SCOPED_TRACE("writes fail beyond " + std::to_string(limit) + " of " +
                     std::to_string(whole) + " bytes");
        TempDir dir;
        testing::WriteFileBytes(dir.Path() / "page.png", "old picture");
        EncodeResult result;
        {
            FileSizeLimit full(limit);
            result = SavePng(surface, width, height, dir.File("page.png"));
        }
        EXPECT_EQ(result.status, EncoderStatus::kFileSystemFailed);
        EXPECT_NE(result.cause.find("File too large"), std::string::npos) << result.cause;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.png"});
        EXPECT_EQ(testing::ReadFileBytes(dir.Path() / "page.png"), "old picture");
    }
}

// Address space the process holds now, from /proc/self/statm (pages).
rlim_t AddressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
}

// A worker that cannot get its working memory: a row of 12,000,000 pixels needs 36 MB to
// filter (more than malloc ever serves from memory it keeps, so the limit binds whatever the
// tests before left behind), and the child process that writes it may grow by only 12 MB (a
// worker's stack takes 8 MB). The failure must come back as the encoder's status, with no file
// and no temporary file left, and without hanging the writer that waits for the piece.
TEST(ParallelPngTest, WorkerOutOfMemoryIsReportedAndLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own allocator needs more address space than the limit leaves";
#endif
    TempDir dir;
    constexpr int kWidth = 12000000;
    const Surface surface = Uniform(kWidth, 1);
    const std::string path = dir.File("page.png");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = AddressSpaceBytes() + 12 * 1024 * 1024;
        ::setrlimit(RLIMIT_AS, &limit);
        PngSettings settings;
        settings.threads = 1;
        ::_exit(StatusNumber(SavePng(surface, kWidth, 1, path, settings).status));
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status)) << "the child ended by signal " << WTERMSIG(wait_status);
    EXPECT_EQ(WEXITSTATUS(wait_status), StatusNumber(EncoderStatus::kOutOfMemory));
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

}  // namespace
}  // namespace vistrel
