// The one table of options and the requests the window and the command line build through it.
#include "capture/snapshot_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "capture/capture_option_table.h"
#include "capture/destination_folder.h"
#include "support/temp_dir.h"
#include "system/file_system.h"

namespace vistrel {
namespace {

// Runs a call that should be refused and returns its message. If nothing is thrown it returns
// "accepted", so the caller's comparison fails with a readable text. A wrong error number is
// recorded as a failure, but the message is still returned; other exceptions pass through.
std::string Refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kInvalidValue);
        return error.Description();
    }
    return "accepted";
}

// The window and the command line take the JPEG quality in one range, each named its own way.
TEST(SnapshotRequestsTest, TheQualityHasOneRangeForTheWindowAndTheCommandLine) {
    for (const std::string good : {"1", "60", "80", "100"}) {
        EXPECT_EQ(ReadJpegQuality(good), std::stoi(good));
        // Without a second argument the messages name the value "--quality"; the window passes its
        // own wording.
        EXPECT_EQ(ReadJpegQuality(good, "The JPEG quality"), std::stoi(good));
    }
    // Next to the values just outside the range are texts that std::stoi would accept: it reads
    // "8.5" as 8 and skips the space in " 80". Both must be refused, so the whole text has to be a
    // number.
    for (const std::string bad : {"0", "101", "255", "256", "-1", "8.5", "", " 80", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Refusal([&] { ReadJpegQuality(bad); }),
                  "--quality is a whole number from 1 to 100, not \"" + bad + "\".");
        EXPECT_EQ(Refusal([&] { ReadJpegQuality(bad, "The JPEG quality"); }),
                  "The JPEG quality is a whole number from 1 to 100, not \"" + bad + "\".");
    }
}

// The help lines and messages take their numbers from the table's fields.
TEST(SnapshotRequestsTest, HelpAndMessagesAreFilledFromTheTable) {
    EXPECT_EQ(HelpText(CaptureOptionNamed("quality")), "JPEG quality from 1 to 100 (default: 80)");
    EXPECT_EQ(HelpText(CaptureOptionNamed("wait-deferred")),
              "Longest wait for lazy images, frames and fonts (default: 10)");
    EXPECT_NE(HelpText(CaptureOptionNamed("output")).find("default: ~/Vistrel"), std::string::npos);
    EXPECT_EQ(BadValueText(CaptureOptionNamed("delay"), "x", "--delay"),
              "--delay is a whole number of milliseconds from 0 to 3600000, not \"x\".");
    // Goes through every row, so a new option is covered as soon as it is in the table. A brace
    // left in a text would be a placeholder that was not filled in.
    for (const CaptureOption& option : kCaptureOptionTable) {
        SCOPED_TRACE(std::string(option.name));
        EXPECT_EQ(HelpText(option).find('{'), std::string::npos);
        // A row may have no message for a bad value; there is nothing to fill in then.
        if (!option.bad_value.empty()) {
            EXPECT_EQ(BadValueText(option, "v", "--x").find('{'), std::string::npos);
        }
        if (option.kind == OptionKind::kWholeNumber || option.kind == OptionKind::kSeconds) {
            EXPECT_LE(option.low, option.high);
        }
    }
    EXPECT_EQ(CaptureOptionNamed("quality").fallback, kDefaultJpegQuality);
    // The table holds this wait in seconds and the constant in milliseconds: 10 * 1000 = 10,000.
    // The check keeps the two from drifting apart.
    EXPECT_EQ(CaptureOptionNamed("wait-deferred").fallback * 1000, kDeferredContentLimit.count());
}

TEST(SnapshotRequestsTest, TheWindowsControlsBecomeARequest) {
    // The fields are set by position: here the size boxes are ticked with 640 by 480, the scroll
    // bar is 17 wide, file type 1 is JPEG and the name counter is 3.
    SnapshotControls controls{"/pictures/", true, "640", "480", false, 17, 1, "90", 3};
    const SnapshotRequest request = RequestFromControls(controls);
    EXPECT_EQ(request.folder, "/pictures/");
    ASSERT_TRUE(request.typed_size);
    EXPECT_EQ(request.typed_size->width, 640);
    EXPECT_EQ(request.typed_size->height, 480);
    EXPECT_FALSE(request.keep_scroll_bar);
    EXPECT_EQ(request.scroll_bar_width, 17);
    EXPECT_EQ(request.format, PictureFormat::kJpeg);
    EXPECT_EQ(request.jpeg_quality, 90);
    EXPECT_EQ(request.name_counter, 3);
    EXPECT_EQ(request.deferred_content_limit, kDeferredContentLimit);

    // Unticked, the size boxes are not read; no file type is no format; the quality is read
    // for every type.
    controls = SnapshotControls{"/p/", false, "no", "size", true, 0, -1, "80", 0};
    // "no" and "size" are not numbers, so reading the boxes would be refused; getting a request
    // back shows that they were left alone.
    const SnapshotRequest whole = RequestFromControls(controls);
    EXPECT_FALSE(whole.typed_size);
    EXPECT_FALSE(whole.format);
    EXPECT_EQ(whole.jpeg_quality, 80);
    controls.file_type = 0;
    controls.quality = "300";
    // File type 0 is not JPEG, yet a quality of 300 is still refused.
    EXPECT_NE(Refusal([&] { RequestFromControls(controls); }).find("The JPEG quality"),
              std::string::npos);
}

TEST(SnapshotRequestsTest, TheCheckedOptionsBecomeARequest) {
    CaptureOptions options;
    // The scroll bar width of 15 is passed in both calls, but it reaches the request only when a
    // size is set, as in the second call below.
    EXPECT_EQ(RequestFromOptions(options, "/out/", 2, 15).scroll_bar_width, 0)
        << "the whole document has no scroll bar to cut";
    options.format = PictureFormat::kBmp;
    options.quality = 55;
    options.size = CaptureOptions::Size{800, 600};
    options.wait_deferred = std::chrono::milliseconds(2500);
    options.selector = "#chart";
    options.padding = 4;
    const SnapshotRequest request = RequestFromOptions(options, "/out/", 2, 15);
    EXPECT_EQ(request.folder, "/out/");
    EXPECT_EQ(request.format, PictureFormat::kBmp);
    EXPECT_EQ(request.jpeg_quality, 55);
    ASSERT_TRUE(request.typed_size);
    EXPECT_EQ(request.typed_size->width, 800);
    EXPECT_EQ(request.scroll_bar_width, 15);
    EXPECT_EQ(request.name_counter, 2);
    EXPECT_EQ(request.deferred_content_limit, std::chrono::milliseconds(2500));
    EXPECT_EQ(request.element, "#chart");
    EXPECT_EQ(request.padding, 4);
}

TEST(DestinationFolderTest, UserFolderClosingSeparatorAndMaking) {
    // The folder name is simply added to the home folder, so an empty home gives a folder at the
    // root.
    EXPECT_EQ(UserFolder("/home/u"), "/home/u/Vistrel");
    EXPECT_EQ(UserFolder(""), "/Vistrel");
    EXPECT_EQ(WithClosingSeparator("/a"), "/a/");
    EXPECT_EQ(WithClosingSeparator("/a/"), "/a/");
    EXPECT_EQ(WithClosingSeparator(""), "/");

    testing::TempDir dir;
    const std::string deep = dir.File("a/b/c");
    // The result is an error code, so false means success. The missing parents a and a/b are made
    // along with c.
    EXPECT_FALSE(MakeFolder(deep));
    EXPECT_TRUE(FolderExists(deep));
    EXPECT_FALSE(MakeFolder(deep)) << "a folder that is there is no failure";
    testing::WriteFileBytes(dir.Path() / "file", "x");
    // A plain file in the way is an error, both as the folder itself and as a parent of it, unlike
    // a folder that is already there.
    EXPECT_EQ(MakeFolder(dir.File("file")), std::errc::not_a_directory);
    EXPECT_EQ(MakeFolder(dir.File("file/below")), std::errc::not_a_directory);
}

}  // namespace
}  // namespace vistrel
