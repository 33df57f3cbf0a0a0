/*
 * Saves drawings through SaveAsImage as BMP, JPEG and PNG into temporary folders, then checks the
 * files byte by byte or by decoding them and comparing pixels with the drawing. Most tests let
 * FormatNamed pick the format from the file name and pass it on together with the path, the
 * drawing, the size to write and a quality. Saves that must fail run inside CatchAppError, which
 * hands back the AppError so that its number and description can be compared. Those tests then
 * list the folder, which must hold just what it held before the save.
 */
#include "imagewriter/save_as_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/surface.h"
#include "support/decoded_picture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

// The format a test's file is named for.
PictureFormat FormatNamed(const std::string& path) {
    // Takes the text from the last dot on, so "x.png.BMP" gives ".BMP". The name needs a dot and a
    // known extension: without a dot, substr throws std::out_of_range.
    return FormatOfExtension(path.substr(path.rfind('.'))).value();
}

using testing::DecodePicture;
using testing::FileSizeLimit;
using testing::FolderEntries;
using testing::MakeNoiseSurface;
using testing::MakeTestSurface;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Reads four bytes, lowest first, as BMP headers store them: 36 00 00 00 gives 54. The cast to an
// unsigned byte matters where char is signed, as a byte of 0x80 or more would otherwise fill the
// upper bits with ones. Offsets are not checked here, so callers assert the length first.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}
// Two bytes, lowest first: 'B' (0x42) followed by 'M' (0x4D) reads as 0x4D42.
std::uint16_t U16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}
// Gives the byte as 0 to 255, so that it compares equal to the drawing's unsigned bytes even where
// char is signed.
std::uint8_t Byte(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

// The error SaveAsImage raised, or a failure when it raised none.
AppError CatchAppError(const std::function<void()>& call) {
    // Only AppError is caught; an exception of another type passes through and fails the test in
    // GoogleTest.
    try {
        call();
    } catch (const AppError& error) {
        return error;
    }
    // ADD_FAILURE marks the test as failed but does not end it. The error numbered 0 is returned
    // so that the caller can go on to its own checks.
    ADD_FAILURE() << "no AppError raised";
    return AppError(0, "");
}

// The length is 54 bytes of headers plus one row: 3 bytes of pixel, filled up to 4, makes 58.
TEST(SaveAsImageBmpTest, OneByOnePictureIs58BytesWithEveryHeaderField) {
    TempDir dir;
    Surface surface(1, 1);
    surface.Row(0)[0] = 0x11;  // blue
    surface.Row(0)[1] = 0x22;  // green
    surface.Row(0)[2] = 0x33;  // red
    surface.Row(0)[3] = 0x80;  // alpha: not written
    const std::string path = dir.File("one.bmp");
    SaveAsImage(FormatNamed(path), path, surface, 1, 1, 80);

    const std::string bytes = ReadFileBytes(path);
    // ASSERT, not EXPECT: the offsets read below would run past the end of a shorter file.
    ASSERT_EQ(bytes.size(), 58u);
    // File header.
    EXPECT_EQ(U16(bytes, 0), 0x4D42);  // "BM"
    EXPECT_EQ(U32(bytes, 2), 58u);     // bfSize
    EXPECT_EQ(U16(bytes, 6), 0);       // bfReserved1
    EXPECT_EQ(U16(bytes, 8), 0);       // bfReserved2
    EXPECT_EQ(U32(bytes, 10), 54u);    // bfOffBits
    // Capture header.
    EXPECT_EQ(U32(bytes, 14), 40u);  // biSize
    EXPECT_EQ(U32(bytes, 18), 1u);   // biWidth
    EXPECT_EQ(U32(bytes, 22), 1u);   // biHeight, positive: bottom-up
    EXPECT_EQ(U16(bytes, 26), 1);    // biPlanes
    EXPECT_EQ(U16(bytes, 28), 24);   // biBitCount
    EXPECT_EQ(U32(bytes, 30), 0u);   // biCompression BI_RGB
    EXPECT_EQ(U32(bytes, 34), 4u);   // biSizeImage
    EXPECT_EQ(U32(bytes, 38), 0u);   // biXPelsPerMeter
    EXPECT_EQ(U32(bytes, 42), 0u);   // biYPelsPerMeter
    EXPECT_EQ(U32(bytes, 46), 0u);   // biClrUsed
    EXPECT_EQ(U32(bytes, 50), 0u);   // biClrImportant
    // The pixel, blue-green-red, and one byte of fill.
    EXPECT_EQ(Byte(bytes, 54), 0x11);
    EXPECT_EQ(Byte(bytes, 55), 0x22);
    EXPECT_EQ(Byte(bytes, 56), 0x33);
    EXPECT_EQ(Byte(bytes, 57), 0x00);

    auto decoded = DecodePicture(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format, "bmp");
    EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
}

// Widths whose rows need 0 to 3 bytes of fill, checked byte by byte: bottom row first, pixels
// blue-green-red, fill bytes zero, and nothing after the last row.
TEST(SaveAsImageBmpTest, RowsRunBottomUpPaddedToTheStride) {
    struct Case {
        int width;
        int stride;
    };
    // The stride is three bytes per pixel rounded up to a multiple of 4: width 5 needs 15 and
    // takes 16, width 7 needs 21 and takes 24, width 4 needs 12 and takes no fill.
    const std::vector<Case> cases = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        TempDir dir;
        const int height = 3;
        // The drawing has 40 rows, of which 3 are written. Bottom-up order must thus start from
        // row 2, the last of the rectangle, and not from row 39, the last of the drawing.
        const Surface surface = MakeTestSurface(c.width, 40, 7);
        const std::string path = dir.File("rows.bmp");
        SaveAsImage(FormatNamed(path), path, surface, c.width, height, 80);

        const std::string bytes = ReadFileBytes(path);
        // An exact length also shows that nothing follows the last row, and it keeps the reads
        // below within the file.
        ASSERT_EQ(bytes.size(), 54u + static_cast<std::size_t>(c.stride) * height);
        EXPECT_EQ(U32(bytes, 2), bytes.size());
        EXPECT_EQ(U32(bytes, 34), static_cast<std::uint32_t>(c.stride * height));
        EXPECT_EQ(U32(bytes, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(U32(bytes, 22), static_cast<std::uint32_t>(height));
        for (int row = 0; row < height; ++row) {
            // The file's row 0 is the rectangle's bottom row: with a height of 3, file rows 0, 1,
            // 2 come from drawing rows 2, 1, 0.
            const std::uint8_t* source = surface.Row(height - 1 - row);
            const std::size_t at = 54 + static_cast<std::size_t>(row) * c.stride;
            for (int x = 0; x < c.width; ++x) {
                // A pixel takes 3 bytes in the file and 4 in the drawing, where the fourth is
                // alpha. ASSERT stops at the first wrong byte, so one shifted row does not report
                // thousands of failures.
                ASSERT_EQ(Byte(bytes, at + 3 * x + 0), source[4 * x + 0]) << row << "," << x;
                ASSERT_EQ(Byte(bytes, at + 3 * x + 1), source[4 * x + 1]) << row << "," << x;
                ASSERT_EQ(Byte(bytes, at + 3 * x + 2), source[4 * x + 2]) << row << "," << x;
            }
            // Runs from the end of the pixels to the stride: for width 5 that is byte 15 alone,
            // for width 4 there is nothing to check.
            for (int fill = c.width * 3; fill < c.stride; ++fill) {
                EXPECT_EQ(Byte(bytes, at + fill), 0) << "row " << row << " fill " << fill;
            }
        }
        auto decoded = DecodePicture(path);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, height);
        EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
    }
}

// Pictures of several blocks of rows, including a last block that is not full: every row must
// land once, in its place.
TEST(SaveAsImageBmpTest, TallPictureWrittenInBlocksDecodesPixelForPixel) {
    TempDir dir;
    const int width = 1203, height = 4000;  // about 14 MB of rows: several blocks
    const Surface surface = MakeTestSurface(width, height, 3);
    const std::string path = dir.File("tall.bmp");
    SaveAsImage(FormatNamed(path), path, surface, width, height, 80);
    // A row of 1203 pixels needs 3609 bytes and takes 3612, so 4000 rows and the headers make
    // 14,448,054 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 54u + Bgr24Stride(width) * height);
    auto decoded = DecodePicture(path);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, width);
    ASSERT_EQ(decoded->height, height);
    EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
}

// The old file is far longer than the new one, which takes 54 + 16 * 4 = 118 bytes. Writing over
// its start without cutting it would leave a tail of 'x' and the wrong size.
TEST(SaveAsImageBmpTest, ReplacesALargerFileAsAWhole) {
    TempDir dir;
    const std::string path = dir.File("page.bmp");
    WriteFileBytes(path, std::string(100000, 'x'));
    const Surface surface = MakeTestSurface(5, 4);
    SaveAsImage(FormatNamed(path), path, surface, 5, 4, 80);
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 16u * 4u);
    auto decoded = DecodePicture(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
    // The name must be the only entry, so a temporary file left beside it would fail here.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.bmp"});
}

// The scroll-bar cut: the rectangle written may be narrower and shorter than the drawing.
TEST(SaveAsImageTest, WritesOnlyTheRectangleAtTheOrigin) {
    // The rectangle is smaller than the drawing in both directions, so a writer that took its row
    // length or row count from the drawing would give the wrong size or shifted pixels.
    const Surface surface = MakeTestSurface(40, 30, 5);
    for (const std::string name : {"cut.bmp", "cut.png", "cut.jpg"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        SaveAsImage(FormatNamed(name), dir.File(name), surface, 23, 17, 100);
        auto decoded = DecodePicture(dir.File(name));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 23);
        EXPECT_EQ(decoded->height, 17);
        // BMP and PNG keep each pixel exactly. JPEG loses detail even at quality 100, so it is
        // held to a mean error instead.
        if (name != "cut.jpg") {
            EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
        } else {
            EXPECT_LT(testing::MeanAbsoluteError(*decoded, surface), 8.0);
        }
    }
}

TEST(SaveAsImageTest, ExtensionInAnyCaseChoosesTheFormatAndThePathKeepsItsCase) {
    struct Case {
        std::string name;
        std::string format;
    };
    // The last name has two extensions, and the later one decides: "x.png.BMP" is a BMP.
    const std::vector<Case> cases = {
        {"a.bmp", "bmp"},  {"b.BMP", "bmp"},     {"c.bMp", "bmp"}, {"d.jpg", "jpeg"},
        {"e.JPG", "jpeg"}, {"f.JpG", "jpeg"},    {"g.png", "png"}, {"h.PNG", "png"},
        {"i.pNg", "png"},  {"x.png.BMP", "bmp"},
    };
    const Surface surface = MakeTestSurface(9, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SaveAsImage(FormatNamed(c.name), dir.File(c.name), surface, 9, 6, 90);
        // Comparing the listing with the name as given shows that the case was kept: "c.bMp" must
        // not turn into "c.bmp".
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{c.name});
        auto decoded = DecodePicture(dir.File(c.name));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format, c.format);
        EXPECT_EQ(decoded->width, 9);
        EXPECT_EQ(decoded->height, 6);
    }
}

// The format comes with the call: a name of another extension, of none, or with a dot only in
// its folder's name is written in it all the same, under exactly that name.
TEST(SaveAsImageTest, TheFormatGivenIsWrittenWhateverTheName) {
    struct Case {
        std::string name;
        PictureFormat format;
        std::string decoded_as;
    };
    const std::vector<Case> cases = {
        {"page.jpeg", PictureFormat::kJpeg, "jpeg"}, {"page.gif", PictureFormat::kPng, "png"},
        {"page", PictureFormat::kBmp, "bmp"},        {"page.bmp.txt", PictureFormat::kPng, "png"},
        {"page.", PictureFormat::kJpeg, "jpeg"},     {"pics.bmp/page", PictureFormat::kPng, "png"},
        {"page.png", PictureFormat::kBmp, "bmp"},
    };
    const Surface surface = MakeTestSurface(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Made for each case, though only "pics.bmp/page" is saved inside it. There the only dot
        // belongs to the folder, and the file must still be the PNG that was asked for.
        std::filesystem::create_directory(dir.Path() / "pics.bmp");
        SaveAsImage(c.format, dir.File(c.name), surface, 4, 4, 80);
        auto decoded = DecodePicture(dir.File(c.name));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format, c.decoded_as);
        EXPECT_EQ(decoded->width, 4);
    }
}

// The expected description for a format whose file cannot be written.
std::string WriteFailure(const std::string& name) {
    // BMP has a text of its own, while JPEG and PNG share one. The figure after the colon is part
    // of the description and is not the error number, which the tests below expect to be 5 for
    // each format. The match is case-sensitive, so names are passed in lower case.
    return name.ends_with(".bmp") ? "Can not save BMP image.:0"
                                  : "Can not save image(GDI+ Error).:7";
}

TEST(SaveAsImageTest, MissingFolderRaisesError5AndLeavesNothing) {
    const Surface surface = MakeTestSurface(8, 8);
    for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = (dir.Path() / "missing" / name).string();
        const AppError error =
            CatchAppError([&] { SaveAsImage(FormatNamed(path), path, surface, 8, 8, 80); });
        EXPECT_EQ(error.Number(), 5);
        EXPECT_EQ(error.Description(), WriteFailure(name));
        // The system's words and the file they concern come along as the cause.
        EXPECT_EQ(error.Cause(), "No such file or directory: " + path);
        // An empty listing shows that the save did not create the folder "missing" either.
        EXPECT_TRUE(FolderEntries(dir.Path()).empty());
    }
}

// A "folder" that is a plain file fails for every user, root included.
TEST(SaveAsImageTest, FolderThatIsAFileRaisesError5) {
    const Surface surface = MakeTestSurface(8, 8);
    for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        // A plain file takes the place of the folder, so the path runs through notes.txt as if it
        // could hold entries.
        WriteFileBytes(dir.Path() / "notes.txt", "text");
        const std::string path = (dir.Path() / "notes.txt" / name).string();
        const AppError error =
            CatchAppError([&] { SaveAsImage(FormatNamed(path), path, surface, 8, 8, 80); });
        EXPECT_EQ(error.Number(), 5);
        EXPECT_EQ(error.Description(), WriteFailure(name));
        // The cause differs from that of a missing folder, so the system's own reason must reach
        // the caller and not a fixed text.
        EXPECT_EQ(error.Cause(), "Not a directory: " + path);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(ReadFileBytes(dir.Path() / "notes.txt"), "text");
    }
}

// A folder that takes no new entry: the save raises error 5 with the writer's text, and the
// folder holds the old file, untouched, and nothing else.
void ExpectRefusedAndOldFileKept(const TempDir& dir, const std::string& name,
                                 const Surface& surface) {
    // The bare name is enough for FormatNamed, which looks only at the extension; the path to
    // write comes from dir.File. The caller must have put a file of this name containing "old"
    // into the folder and made the folder refuse new entries.
    const AppError error =
        CatchAppError([&] { SaveAsImage(FormatNamed(name), dir.File(name), surface, 8, 8, 80); });
    EXPECT_EQ(error.Number(), 5);
    EXPECT_EQ(error.Description(), WriteFailure(name));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
    EXPECT_EQ(ReadFileBytes(dir.Path() / name), "old");
}

TEST(SaveAsImageTest, ReadOnlyFolderRaisesError5AndKeepsTheOldFile) {
    // Permission bits do not hold root back, so the save would succeed and the checks would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; see ImmutableFolder";
    const Surface surface = MakeTestSurface(8, 8);
    for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteFileBytes(dir.Path() / name, "old");
        // Takes away the right to add entries but not the right to write to the old file itself.
        // The expected refusal thus means that the save needs a new entry beside the old file and
        // does not write into it. Read and execute stay, as the checks list the folder and read
        // the file.
        std::filesystem::permissions(
            dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        ExpectRefusedAndOldFileKept(dir, name, surface);
    }
}

// A folder marked immutable refuses new entries even to root: the read-only folder that holds
// when the tests run as root.
class ImmutableFolder {
public:
    // Opens the folder and adds the immutable flag to its attributes. When a step fails, the
    // constructor returns with set_ still false, without raising anything, and the test asks IsSet
    // to learn whether to skip.
    explicit ImmutableFolder(const std::filesystem::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        // FS_IOC_SETFLAGS replaces the whole set of flags, so the new one is added to those just
        // read; otherwise the folder's other attributes would be lost.
        flags |= FS_IMMUTABLE_FL;
        set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Takes the flag off again, but only if this object put it on. This has to happen before the
    // temporary folder is deleted, as an immutable folder does not let its entries be removed. The
    // descriptor is closed last, because both ioctl calls need it.
    ~ImmutableFolder() {
        if (set_) {
            int flags = 0;
            ::ioctl(fd_, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsSet() const { return set_; }

private:
    std::filesystem::path path_;
    // Stays -1 when the folder could not be opened, and then the destructor closes nothing.
    int fd_ = -1;
    // True only once the system has accepted the flag; the destructor relies on it to know whether
    // there is anything to undo.
    bool set_ = false;
};

TEST(SaveAsImageTest, ImmutableFolderRaisesError5AndKeepsTheOldFile) {
    const Surface surface = MakeTestSurface(8, 8);
    for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteFileBytes(dir.Path() / name, "old");
        // The order of these declarations matters. The old file is written first, because the
        // folder would refuse it afterwards, and the folder's guard comes after dir, so that it is
        // destroyed before dir is.
        ImmutableFolder immutable(dir.Path());
        // The flag needs a file system that supports it and a privileged user. GTEST_SKIP returns
        // from the whole test, not just from this format.
        if (!immutable.IsSet()) GTEST_SKIP() << "this file system or user cannot set it";
        ExpectRefusedAndOldFileKept(dir, name, surface);
    }
}

TEST(SaveAsImageTest, WriteFailingMidwayLeavesTheOldFileAndNoTemporaryFile) {
    // Noise compresses badly: each format's file is far beyond the limit.
    const Surface surface = MakeNoiseSurface(300, 300, 99);
    for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteFileBytes(dir.Path() / name, "old picture");
        // Declared outside the block so that it outlives the limit; the call below replaces the
        // placeholder values.
        AppError error(0, "");
        {
            // The limit is 65,536 bytes, while the BMP alone would take 54 + 900 * 300 = 270,054.
            // The object lives only in this block, so the checks after it run with the limit gone.
            FileSizeLimit limit(64 * 1024);
            error = CatchAppError(
                [&] { SaveAsImage(FormatNamed(name), dir.File(name), surface, 300, 300, 100); });
        }
        EXPECT_EQ(error.Number(), 5);
        EXPECT_EQ(error.Description(), WriteFailure(name));
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
        EXPECT_EQ(ReadFileBytes(dir.Path() / name), "old picture");
    }
}

// The BMP's blocks are written on another thread while the next is converted: a write failing
// in a later block, or in the last bytes, must still come back as the BMP error and leave the
// old file.
TEST(SaveAsImageBmpTest, WriteFailingInALaterBlockLeavesTheOldFile) {
    const int width = 1203, height = 4000;  // about 14 MB of rows: several blocks
    const Surface surface = MakeTestSurface(width, height, 9);
    // The full length of the file: 54 + 3612 * 4000 = 14,448,054 bytes.
    const auto whole = static_cast<rlim_t>(54 + Bgr24Stride(width) * height);
    // The limits of 5,242,880 and 9,437,184 bytes fall in the middle of the rows. The last one is
    // a single byte short of the whole file, so only the very end of the writing fails.
    for (const rlim_t limit : {rlim_t{5} << 20, rlim_t{9} << 20, whole - 1}) {
        SCOPED_TRACE("writes fail beyond " + std::to_string(limit) + " bytes");
        TempDir dir;
        WriteFileBytes(dir.Path() / "page.bmp", "old picture");
        AppError error(0, "");
        {
            FileSizeLimit full(limit);
            error = CatchAppError([&] {
                SaveAsImage(FormatNamed("page.bmp"), dir.File("page.bmp"), surface, width, height,
                            80);
            });
        }
        EXPECT_EQ(error.Number(), 5);
        EXPECT_EQ(error.Description(), WriteFailure("page.bmp"));
        // The cause must name the file that was asked for, even though the write that failed may
        // have gone to a temporary one.
        EXPECT_EQ(error.Cause(), "File too large: " + dir.File("page.bmp"));
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.bmp"});
        EXPECT_EQ(ReadFileBytes(dir.Path() / "page.bmp"), "old picture");
    }
}

TEST(SaveAsImageTest, SizesBelowOneOrBeyondTheDrawingAreRefusedBeforeWriting) {
    const Surface surface = MakeTestSurface(10, 6);
    // The drawing is 10 x 6. The list holds zero and negative values for each side, then each side
    // one beyond the drawing, with the other side valid, so that each bound is tested by itself.
    const std::vector<std::pair<int, int>> sizes = {{0, 6},   {10, 0}, {-1, 6},
                                                    {10, -5}, {11, 6}, {10, 7}};
    for (const std::string name : {"page.bmp", "page.jpg", "page.png"}) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(name + " " + std::to_string(width) + " x " + std::to_string(height));
            TempDir dir;
            const AppError error = CatchAppError([&] {
                SaveAsImage(FormatNamed(name), dir.File(name), surface, width, height, 80);
            });
            EXPECT_EQ(error.Number(), 5);
            // The message must quote the size that was refused, such as "11 x 6 pixels"; the rest
            // of its wording is left open.
            EXPECT_NE(error.Description().find(std::to_string(width) + " x " +
                                               std::to_string(height) + " pixels"),
                      std::string::npos)
                << error.Description();
            EXPECT_TRUE(FolderEntries(dir.Path()).empty());
        }
    }
}

// 1200 x 596,524 needs 2,147,486,454 bytes of BMP: just over what its header can describe.
// The drawing's memory is reserved, never touched, so the test costs no real memory.
TEST(SaveAsImageBmpTest, PictureBeyondTheHeadersSizeFieldsIsRefused) {
    TempDir dir;
    // A row takes 3600 bytes without fill, so 596,524 rows make 2,147,486,400 and the headers
    // bring it to 2,147,486,454. That is above 2,147,483,647, the largest signed 32-bit value;
    // with one row fewer, 2,147,482,854 bytes would stay below it.
    const Surface surface(1200, 596524);
    const AppError error = CatchAppError([&] {
        SaveAsImage(FormatNamed("huge.bmp"), dir.File("huge.bmp"), surface, 1200, 596524, 80);
    });
    // This refusal has number 6, unlike the 5 for failed writes and bad sizes, and its text gives
    // the length that would have been needed.
    EXPECT_EQ(error.Number(), 6);
    EXPECT_NE(error.Description().find("2147486454 bytes"), std::string::npos)
        << error.Description();
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(SaveAsImageJpegTest, HigherQualityIsCloserToTheSourceAndLarger) {
    TempDir dir;
    const Surface surface = MakeTestSurface(160, 120, 11);
    SaveAsImage(FormatNamed("q80.jpg"), dir.File("q80.jpg"), surface, 160, 120, 80);
    SaveAsImage(FormatNamed("q100.jpg"), dir.File("q100.jpg"), surface, 160, 120, 100);
    auto q80 = DecodePicture(dir.File("q80.jpg"));
    auto q100 = DecodePicture(dir.File("q100.jpg"));
    ASSERT_TRUE(q80);
    ASSERT_TRUE(q100);
    EXPECT_EQ(q80->format, "jpeg");
    EXPECT_EQ(q80->width, 160);
    EXPECT_EQ(q80->height, 120);
    // The mean error is measured against the drawing and not between the two files, so a smaller
    // value means a picture closer to the source.
    const double error80 = testing::MeanAbsoluteError(*q80, surface);
    const double error100 = testing::MeanAbsoluteError(*q100, surface);
    // The two qualities are compared with each other, which shows that the value reaches the
    // encoder; if it were ignored, the errors and the file sizes would be equal.
    EXPECT_LT(error100, error80);
    EXPECT_LT(error80, 12.0);  // still the same picture
    EXPECT_GT(std::filesystem::file_size(dir.File("q100.jpg")),
              std::filesystem::file_size(dir.File("q80.jpg")));
}

TEST(SaveAsImageJpegTest, SideOver65500IsRefusedWithValueOverflow) {
    // Each side is tried on its own, one pixel above the limit, with the other side at 1.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 65501}, {65501, 1}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        TempDir dir;
        Surface surface(width, height);
        surface.Fill(0xFFFFFFFF);
        const AppError error = CatchAppError([&, w = width, h = height] {
            SaveAsImage(FormatNamed("tall.jpg"), dir.File("tall.jpg"), surface, w, h, 80);
        });
        EXPECT_EQ(error.Number(), 5);
        // The figure 11 at the end tells this refusal from a failed write, which ends in 7; the
        // error number is 5 for both.
        EXPECT_EQ(error.Description(), "Can not save image(GDI+ Error).:11");
        EXPECT_TRUE(FolderEntries(dir.Path()).empty());
    }
}

// The other side of the bound: 65500 is the largest side that is written, and the decoded height
// shows that no row was cut off.
TEST(SaveAsImageJpegTest, SideOf65500IsWritten) {
    TempDir dir;
    const Surface surface = MakeTestSurface(4, 65500);
    SaveAsImage(FormatNamed("tall.jpg"), dir.File("tall.jpg"), surface, 4, 65500, 80);
    auto decoded = DecodePicture(dir.File("tall.jpg"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 4);
    EXPECT_EQ(decoded->height, 65500);
}

TEST(SaveAsImagePngTest, DecodesPixelForPixelAndIgnoresTheQuality) {
    TempDir dir;
    const Surface surface = MakeTestSurface(257, 190, 13);
    // The qualities 0 and 255 are far apart, so a PNG writer that used the value in some way would
    // be likely to show it in the bytes.
    SaveAsImage(FormatNamed("q0.png"), dir.File("q0.png"), surface, 257, 190, 0);
    SaveAsImage(FormatNamed("q255.png"), dir.File("q255.png"), surface, 257, 190, 255);
    auto decoded = DecodePicture(dir.File("q0.png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format, "png");
    ASSERT_EQ(decoded->width, 257);
    ASSERT_EQ(decoded->height, 190);
    EXPECT_EQ(testing::DifferingPixels(*decoded, surface), 0);
    // The files must be equal byte for byte, so the pixel check of q0.png holds for q255.png as
    // well.
    EXPECT_EQ(ReadFileBytes(dir.File("q0.png")), ReadFileBytes(dir.File("q255.png")));
}

}  // namespace
}  // namespace vistrel
