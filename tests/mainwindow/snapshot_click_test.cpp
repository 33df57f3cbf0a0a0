// The snapshot command over a fake browser, writing real files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/dispatch.h"
#include "support/form_fixture.h"
#include "support/home_folder.h"
#include "support/temp_dir.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeBrowser;
using testing::FormUnderTest;
using testing::TempDir;

// gdk_pixbuf_new_from_file hands its caller a reference, which is given back here. unique_ptr does
// not call the deleter for a null pointer, so a picture that failed to decode needs no check.
struct PixbufDeleter {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// A file that is missing or can't be decoded gives an empty Pixbuf, and the GError is freed here
// because the caller owns it. Tests have to assert the result before they read its size or pixels.
Pixbuf Decode(const fs::path& path) {
    GError* error = nullptr;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (error) g_error_free(error);
    return pixbuf;
}

// The pixel's colour as 0xRRGGBB.
std::uint32_t RgbAt(GdkPixbuf* p, int x, int y) {
    // Rows can be padded, so the step from row to row is the rowstride and not width times
    // channels. The channel count is 3 or, with alpha, 4; asking for it keeps the offset right for
    // both.
    const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                       x * gdk_pixbuf_get_n_channels(p);
    // Each byte is widened before the shift, red first: 0x12, 0x34, 0x56 give 0x123456. An alpha
    // byte is left out, which is why the expected pattern is masked with 0xFFFFFF wherever it is
    // compared.
    return (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and
// form, and with FCopy as the form sets it. Cases looped inside one test do share them and have to
// clear what the previous case left behind.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These values are the base of the numbers in the tests below: a whole-page picture is
        // 1200 by 3000, and the title becomes the file name "Example Domain" with the extension of
        // the chosen type.
        t.browser.document = ScrollSize{1200, 3000};
        t.browser.title = "Example Domain";
        t.ReadyForSnapshots(folder.Path().string());
    }

    fs::path Picture(const std::string& name) const { return folder.Path() / name; }

    // The state every snapshot leaves, whatever its outcome.
    void ExpectRestored() const {
        EXPECT_EQ(f.Label2.Caption(), "Ready !!!");
        EXPECT_TRUE(f.CmndSnapShot.Enabled());
        EXPECT_EQ(t.shell.pointer, MousePointer::kDefault);
        EXPECT_TRUE(t.browser.Visible());
        // The layout takes 15 from the client width and 110 from its height, so a client area of
        // 798 by 602 gives a view of 783 by 492. A test that changes the shell's size has to check
        // the view itself instead of calling this.
        EXPECT_EQ(t.browser.Width(), 798 - 15);
        EXPECT_EQ(t.browser.Height(), 602 - 110);
        EXPECT_FALSE(f.Capturing());
    }

    // The order of these members matters. f is bound to t.form, so t comes before it, and since
    // members are destroyed in reverse order the form is gone before the TempDir it writes into.
    TempDir folder;
    FormUnderTest t;
    Form1& f = t.form;
};

// Check2 is left off, so the size comes from the document and not from the boxes, and the drawing
// is of the whole document with the view hidden.
TEST_F(SnapshotTest, WholePageAtDocumentSizeWithScrollBarKept) {
    f.Check1.SetValue(1);
    f.CmndSnapShot.Click();

    EXPECT_EQ(f.TxtFolder.Text(), folder.Path().string() + "/");
    EXPECT_EQ(f.BWidth.Text(), "1200");
    EXPECT_EQ(f.BHeight.Text(), "3000");
    ASSERT_EQ(t.browser.drawings.size(), 1u);
    const auto& drawing = t.browser.drawings[0];
    EXPECT_TRUE(drawing.whole_document);
    EXPECT_FALSE(drawing.view_visible);
    EXPECT_EQ(drawing.surface_width, 1200);
    EXPECT_EQ(drawing.surface_height, 3000);
    EXPECT_TRUE(t.shell.messages.empty());
    // The shell records each pointer it is given. The first one must be the busy one;
    // ExpectRestored checks the one that is left at the end.
    EXPECT_EQ(t.shell.pointers.front(), MousePointer::kBusy);

    Pixbuf picture = Decode(Picture("Example Domain.BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 1200);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 3000);
    // The points are the first pixel, the far end of the top row, one on the last row and one
    // inside. Rows written upside down, swapped channels or a wrong row length would show in at
    // least one of them.
    for (auto [x, y] : {std::pair{0, 0}, {1199, 0}, {17, 2999}, {600, 1234}}) {
        EXPECT_EQ(RgbAt(picture.get(), x, y), FakeBrowser::PatternAt(x, y) & 0xFFFFFF)
            << x << "," << y;
    }
    // The first picture got the plain name, so the next number to try is 1.
    EXPECT_EQ(f.FCopy, 1);
    // The browser is held once and let go once, in that order. A missing false would leave it held
    // after the snapshot.
    EXPECT_EQ(t.browser.holds, (std::vector<bool>{true, false}));
    ExpectRestored();
}

TEST_F(SnapshotTest, ScrollBarIsCutOnlyFromADrawingOfTheView) {
    f.VscrlWidth = 17;
    // The whole document is drawn without a scroll bar: nothing is cut, whatever Check1 says.
    f.CmndSnapShot.Click();
    auto picture = Decode(Picture("Example Domain.BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 1200);

    // A drawing of the view at a typed size has it at its right edge.
    f.Check2.SetValue(1);
    // With Check2 on, the size is taken from these boxes and the view is drawn. The numbers equal
    // the document's, so a different picture width can only come from the scroll bar.
    f.BWidth.SetText("1200");
    f.BHeight.SetText("3000");
    f.CmndSnapShot.Click();
    picture = Decode(Picture("Example Domain (1).BMP"));
    ASSERT_TRUE(picture);
    // 1200 less the bar's 17 is 1183. The surface below is still 1200 wide: the view is drawn in
    // full and the cut is made afterwards.
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 1183);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 3000);
    // Column 1182 is the last one kept. Finding the pattern of the same column there shows that
    // the cut came off the right edge and did not shift the picture.
    EXPECT_EQ(RgbAt(picture.get(), 1182, 5), FakeBrowser::PatternAt(1182, 5) & 0xFFFFFF);
    EXPECT_EQ(t.browser.drawings.at(1).surface_width, 1200);
}

TEST_F(SnapshotTest, CustomSizeResizesTheViewAndDrawsIt) {
    struct Case {
        int grab_scroll_bar;
        int expected_width;
    };
    // The document's size follows the view's width, as a page's does.
    t.browser.layout = [](float width, float) { return ScrollSize{static_cast<int>(width), 3000}; };
    // With Check1 on the bar stays and the picture is 1024 wide; with it off, 1024 - 17 leaves
    // 1007. The drawn view is 1024 by 768 in both cases.
    for (const Case c : {Case{1, 1024}, Case{0, 1007}}) {
        // Without this the second case would find the plain name taken and be saved under a
        // numbered one, and the decoding below would read the first case's picture.
        fs::remove_all(Picture("Example Domain.BMP"));
        t.browser.drawings.clear();
        f.VscrlWidth = 17;
        f.Check1.SetValue(c.grab_scroll_bar);
        f.Check2.SetValue(1);
        // Typed again for each case, because the layout after a snapshot rewrites both boxes with
        // the document's size.
        f.BWidth.SetText("1024");
        f.BHeight.SetText("768");
        f.CmndSnapShot.Click();

        ASSERT_EQ(t.browser.drawings.size(), 1u);
        const auto& drawing = t.browser.drawings[0];
        EXPECT_FALSE(drawing.whole_document);
        EXPECT_EQ(drawing.view_width, 1024);
        EXPECT_EQ(drawing.view_height, 768);
        EXPECT_FALSE(drawing.view_visible);
        Pixbuf picture = Decode(Picture("Example Domain.BMP"));
        ASSERT_TRUE(picture);
        EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), c.expected_width);
        EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 768);
        // The layout gives the view its size back and the boxes show the document at it.
        EXPECT_EQ(f.BWidth.Text(), "783");
        EXPECT_EQ(f.BHeight.Text(), "3000");
        ExpectRestored();
    }
}

TEST_F(SnapshotTest, MissingFolderIsReportedWithItsCauseBeforeAnythingElse) {
    const std::string base = folder.Path().string();
    // A plain file where a folder is expected, to tell "Not a folder" from "No such folder".
    testing::WriteFileBytes(base + "/a file", "not a folder");
    struct Case {
        std::string typed;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {base + "/missing", "No such folder: " + base + "/missing"},
        {base + "/missing/", "No such folder: " + base + "/missing"},
        {base + "/missing/deeper", "No such folder: " + base + "/missing/deeper"},
        {base + "/a file", "Not a folder: " + base + "/a file"},
        // The entry in the way is named, not the folder that cannot be below it.
        {base + "/a file/shots", "Not a folder: " + base + "/a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        t.shell.messages.clear();
        t.shell.focus = nullptr;
        f.TxtFolder.SetText(c.typed);
        f.CmndSnapShot.Click();
        ASSERT_EQ(t.shell.messages.size(), 1u);
        EXPECT_EQ(t.shell.messages[0].text, "Invalid Destination Folder Name\r\n" + c.cause);
        EXPECT_EQ(t.shell.messages[0].icon, MessageIcon::kInformation);
        // After OK the folder box has the focus, to be put right.
        EXPECT_EQ(t.shell.focus, &f.TxtFolder);
        // The box gets its closing slash even when the folder is refused, and one that was typed
        // is not doubled. The cause in the message names the path without it.
        EXPECT_EQ(f.TxtFolder.Text(), c.typed.ends_with('/') ? c.typed : c.typed + "/");
        EXPECT_EQ(f.Label2.Caption(), "");
        EXPECT_TRUE(f.CmndSnapShot.Enabled());
        // No pointer was set and the status line is still empty, so the refusal comes before the
        // busy state. That is also why ExpectRestored, which wants "Ready !!!", does not fit here.
        EXPECT_TRUE(t.shell.pointers.empty());
        EXPECT_TRUE(t.browser.drawings.empty());
        EXPECT_TRUE(t.browser.Visible());
    }
    // A folder that is there moves nobody's focus.
    t.shell.focus = nullptr;
    f.TxtFolder.SetText(base);
    f.CmndSnapShot.Click();
    EXPECT_EQ(t.shell.focus, nullptr);
    EXPECT_TRUE(fs::exists(Picture("Example Domain.BMP")));
}

TEST_F(SnapshotTest, ASavedPictureIsNotifiedAndAFailureIsNot) {
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.notices.size(), 1u);
    EXPECT_EQ(t.shell.notices[0].title, "Saved Example Domain.BMP");
    EXPECT_EQ(t.shell.notices[0].picture, Picture("Example Domain.BMP").string());
    // The notice names the folder without the slash that the folder box carries.
    EXPECT_EQ(t.shell.notices[0].folder, folder.Path().string());
    EXPECT_EQ(t.shell.notices[0].body, "In " + folder.Path().string());
    EXPECT_EQ(f.Label2.Caption(), "Ready !!!");
    // The next one under its numbered name.
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.notices.size(), 2u);
    EXPECT_EQ(t.shell.notices[1].title, "Saved Example Domain (1).BMP");

    // Failures have their message box and no notice: a failed drawing, a refused size, a
    // folder that is not there.
    const std::vector<std::function<void()>> failures = {
        [&] {
            t.browser.draw_outcome = DrawOutcome{DrawFailure::kEngineFailed, "drawing failed", ""};
        },
        [&] {
            f.Check2.SetValue(1);
            f.BWidth.SetText("abc");
        },
        [&] { f.TxtFolder.SetText(folder.File("missing")); },
    };
    // Each failure is set up, tried and undone in turn. The missing folder is not undone, so it
    // has to stay last: a case added after it would fail on the folder and not for its own reason.
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE("failure " + std::to_string(i));
        t.shell.messages.clear();
        failures[i]();
        f.CmndSnapShot.Click();
        EXPECT_EQ(t.shell.messages.size(), 1u);
        // Still the two notices from the successful snapshots above, while the message box count
        // shows that the failure was reported.
        EXPECT_EQ(t.shell.notices.size(), 2u);
        t.browser.draw_outcome = DrawOutcome{};
        f.Check2.SetValue(0);
    }
}

TEST_F(SnapshotTest, ContentStillMissingAfterTheWaitIsInTheNotice) {
    // The fake browser reports this once the wait for late content is over. Two missing images do
    // not stop the snapshot: the picture is written and the notice tells what it lacks.
    t.browser.missing_after_deferred = MissingContent{.images = 2};
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.notices.size(), 1u);
    EXPECT_EQ(t.shell.notices[0].body,
              "In " + folder.Path().string() + "\nStill missing when it was drawn: 2 images.");
    EXPECT_TRUE(fs::exists(Picture("Example Domain.BMP")));
}

TEST_F(SnapshotTest, FolderTestTakesALeadingTildeAsTheHomeFolder) {
    const testing::HomeFolder home(folder.Path().string());
    fs::create_directory(folder.Path() / "Pictures");
    const std::string home_path = folder.Path().string();
    struct Case {
        std::string typed;
        std::string box_after;
        std::string written_in;  // empty: refused as an invalid folder
    };
    // The tilde is replaced where it stands alone or before a slash. In "~Pictures" it is part of
    // an ordinary name, so the box keeps it and the folder is not found.
    const std::vector<Case> cases = {
        {"~", home_path + "/", home_path},
        {"~/", home_path + "/", home_path},
        {"~/Pictures", home_path + "/Pictures/", home_path + "/Pictures"},
        {"~/Pictures/", home_path + "/Pictures/", home_path + "/Pictures"},
        {"~/missing", home_path + "/missing/", ""},
        {"~Pictures", "~Pictures/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        t.shell.messages.clear();
        // Reset so that no case depends on the number the one before it left.
        f.FCopy = 0;
        f.TxtFolder.SetText(c.typed);
        f.CmndSnapShot.Click();
        EXPECT_EQ(f.TxtFolder.Text(), c.box_after);
        if (c.written_in.empty()) {
            ASSERT_EQ(t.shell.messages.size(), 1u);
            EXPECT_TRUE(t.shell.messages[0].text.starts_with("Invalid Destination Folder Name\r\n"))
                << t.shell.messages[0].text;
            continue;
        }
        EXPECT_TRUE(t.shell.messages.empty());
        const fs::path picture = fs::path(c.written_in) / "Example Domain.BMP";
        EXPECT_TRUE(fs::is_regular_file(picture));
        // "~" and "~/" write into the same folder, as do the two spellings of Pictures, so the
        // file goes away to free the plain name and to keep an old picture from passing for a new
        // one.
        fs::remove(picture);
    }
}

TEST_F(SnapshotTest, FailedDrawingWritesNothingAndRestoresTheWindow) {
    t.browser.draw_outcome = DrawOutcome{DrawFailure::kEngineFailed, "drawing failed", ""};
    // A value other than the starting 0, so that both a reset and a step would be noticed: a
    // failed drawing uses up no number.
    f.FCopy = 4;
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.shell.messages[0].text, "Failure !!!\r\ndrawing failed");
    EXPECT_EQ(t.shell.messages[0].icon, MessageIcon::kNone);
    EXPECT_EQ(t.shell.messages[0].pointer_then, MousePointer::kDefault);
    // is_empty counts hidden files too, so a temporary file left behind would fail this as well.
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    EXPECT_EQ(f.FCopy, 4);
    ExpectRestored();
}

TEST_F(SnapshotTest, AFailureShowsItsCauseOnALineOfItsOwn) {
    // The third value is the cause. It follows the description after a line break of its own; when
    // it is empty, as in the test before, the message ends with the description and no stray
    // break.
    t.browser.draw_outcome =
        DrawOutcome{DrawFailure::kEngineFailed, "drawing failed", "Out of video memory"};
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.shell.messages[0].text, "Failure !!!\r\ndrawing failed\r\nOut of video memory");
    ExpectRestored();
}

TEST_F(SnapshotTest, RefusedSizesAreReportedAndNothingIsTouched) {
    struct Case {
        const char* width;
        const char* height;
        int scroll_bar;
        const char* says;
    };
    // At four bytes a pixel, 1200 by 500000 takes 2,400,000,000 bytes, about 2289 MiB, which is
    // over the 2048 MiB limit. A width of 17 with a bar of 17 leaves no column once the bar is
    // cut. The spellings of "nan" and "inf" are there because common number parsers accept them.
    const Case cases[] = {
        {"abc", "768", 0, "not a number"},        {"1024", "0", 0, "at least 1"},
        {"-5", "768", 0, "at least 1"},           {"10.5", "768", 0, "whole number"},
        {"99999999999", "768", 0, "larger than"}, {"1200", "500000", 0, "2048 MiB"},
        {"17", "768", 17, "scroll bar"},          {"nan", "768", 0, "not a number"},
        {"1024", "inf", 0, "not a number"},       {"-inf", "768", 0, "not a number"},
        {"NaN", "768", 0, "not a number"},        {"1024", "Infinity", 0, "not a number"},
    };
    for (const auto& c : cases) {
        t.shell.messages.clear();
        f.VscrlWidth = c.scroll_bar;
        f.Check2.SetValue(1);
        f.BWidth.SetText(c.width);
        f.BHeight.SetText(c.height);
        f.CmndSnapShot.Click();
        ASSERT_EQ(t.shell.messages.size(), 1u) << c.width << "x" << c.height;
        const std::string& text = t.shell.messages[0].text;
        // rfind with position 0 looks at the start of the text alone, so this asks whether the
        // message begins with the failure line.
        EXPECT_EQ(text.rfind("Failure !!!\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_TRUE(t.browser.drawings.empty());
        EXPECT_TRUE(fs::is_empty(folder.Path()));
        // A size refused before the drawing leaves the number alone, and the folder is still empty
        // after each case.
        EXPECT_EQ(f.FCopy, 0);
        ExpectRestored();
    }
}

// The advice to tick "Custom Img Size" only where it is not ticked yet.
TEST_F(SnapshotTest, PictureTooLargeToDrawAdvisesWhatCanBeDoneInEachState) {
    struct Case {
        bool custom_size;
        const char* advice;
    };
    for (const Case& c : {Case{false, "Tick \"Custom Img Size\" and type a smaller size."},
                          Case{true, "Type a smaller size."}}) {
        SCOPED_TRACE(c.custom_size);
        t.shell.messages.clear();
        // The document and the boxes hold the same size, so the limit is passed whether the size
        // comes from the page or from what is typed. The advice alone differs between the cases.
        t.browser.document = ScrollSize{1200, 500000};
        f.Check2.SetValue(c.custom_size ? 1 : 0);
        f.BWidth.SetText("1200");
        f.BHeight.SetText("500000");
        f.CmndSnapShot.Click();
        ASSERT_EQ(t.shell.messages.size(), 1u);
        const std::string& text = t.shell.messages[0].text;
        EXPECT_NE(text.find("2048 MiB"), std::string::npos) << text;
        // The two advices can't be mistaken for each other here: the longer one has a small
        // "type", so it does not end with the shorter one.
        EXPECT_TRUE(text.ends_with(c.advice)) << text;
        EXPECT_EQ(text.find("Tick") != std::string::npos, !c.custom_size) << text;
        EXPECT_TRUE(t.browser.drawings.empty());
        ExpectRestored();
    }
}

// A page without a usable title is saved under its host, visibly, and numbered from there.
TEST_F(SnapshotTest, UntitledPageIsSavedUnderItsHost) {
    t.browser.title = "";
    t.browser.location_url = "http://127.0.0.1:8080/blank.html";
    f.CmndSnapShot.Click();
    f.CmndSnapShot.Click();
    EXPECT_TRUE(t.shell.messages.empty());
    EXPECT_TRUE(fs::exists(Picture("127.0.0.1.BMP")));
    EXPECT_TRUE(fs::exists(Picture("127.0.0.1 (1).BMP")));
    EXPECT_EQ(f.FCopy, 2);
    // An empty title used as it is would give a name like ".BMP", which file managers hide.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// Another program (a second window, say) makes the file the snapshot chose while its picture is
// written: that file stays as it was, the picture goes under the next free number, and FCopy
// follows the picture's name.
TEST_F(SnapshotTest, NameTakenWhileWritingGivesTheNextNumberAndFCopyFollows) {
    // With the plain name taken, the first choice is the number in FCopy, 3.
    testing::WriteFileBytes(Picture("Example Domain.BMP"), "first");
    f.FCopy = 3;
    std::vector<std::string> attempts;
    // The hook runs just before each attempt to name the finished file. On the first one it
    // creates "(3)" itself, so that attempt fails and the writer goes on to "(4)", where the hook
    // does nothing more.
    atomic_file_seams::SetBeforePublish([&](const std::string& path) {
        attempts.push_back(fs::path(path).filename().string());
        if (attempts.size() == 1) testing::WriteFileBytes(path, "the other window's picture");
    });
    f.CmndSnapShot.Click();
    // The hook is global and holds references to locals of this test, so it has to be cleared
    // before they go out of scope and before another snapshot is taken.
    atomic_file_seams::SetBeforePublish({});
    EXPECT_TRUE(t.shell.messages.empty());
    EXPECT_EQ(attempts,
              (std::vector<std::string>{"Example Domain (3).BMP", "Example Domain (4).BMP"}));
    EXPECT_EQ(testing::ReadFileBytes(Picture("Example Domain (3).BMP")),
              "the other window's picture");
    EXPECT_EQ(testing::ReadFileBytes(Picture("Example Domain.BMP")), "first");
    // "BM" are the first two bytes of every BMP file, enough to tell the picture from the text
    // files put in its way.
    EXPECT_EQ(testing::ReadFileBytes(Picture("Example Domain (4).BMP")).substr(0, 2), "BM");
    EXPECT_EQ(f.FCopy, 5);
    ExpectRestored();
}

TEST_F(SnapshotTest, JpegTooLongIsRefusedBeforeTheDrawing) {
    f.CboFileType.SetListIndex(1);
    // 70000 rows are over the JPEG limit of 65500, but at 10 columns the surface is under 3 MB, so
    // the size in memory can't be what refuses it.
    t.browser.document = ScrollSize{10, 70000};
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_NE(t.shell.messages[0].text.find("65500"), std::string::npos);
    EXPECT_TRUE(t.browser.drawings.empty());
    ExpectRestored();
    // The same page fits a PNG.
    t.shell.messages.clear();
    // Index 1 in the list is JPEG and 2 is PNG; the tests that leave the list alone write a BMP.
    f.CboFileType.SetListIndex(2);
    f.CmndSnapShot.Click();
    EXPECT_TRUE(t.shell.messages.empty());
    EXPECT_TRUE(fs::exists(Picture("Example Domain.PNG")));
}

TEST_F(SnapshotTest, NoDocumentIsAFailureWithItsReason) {
    t.browser.document.reset();
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.shell.messages[0].text.rfind("Failure !!!\r\n", 0), 0u);
    // The text must be longer than the failure line, so some reason has to follow it, whatever its
    // wording.
    EXPECT_GT(t.shell.messages[0].text.size(), std::string("Failure !!!\r\n").size());
    EXPECT_TRUE(t.browser.drawings.empty());
    ExpectRestored();
}

TEST_F(SnapshotTest, NamingSequenceOverThreeSnapshotsThenAnotherType) {
    for (int i = 0; i < 3; ++i) f.CmndSnapShot.Click();
    EXPECT_TRUE(fs::exists(Picture("Example Domain.BMP")));
    EXPECT_TRUE(fs::exists(Picture("Example Domain (1).BMP")));
    EXPECT_TRUE(fs::exists(Picture("Example Domain (2).BMP")));
    EXPECT_EQ(f.FCopy, 3);
    // The names are looked up with their extension, so the plain PNG name is free although three
    // BMP files exist. Saving under a plain name sets FCopy to 1, here down from 3.
    f.CboFileType.SetListIndex(2);
    f.CmndSnapShot.Click();
    EXPECT_TRUE(fs::exists(Picture("Example Domain.PNG")));
    EXPECT_EQ(f.FCopy, 1);
}

TEST_F(SnapshotTest, ContentArrivingDuringTheWaitIsInThePicture) {
    // The document grows from 3000 to 4200 while the snapshot waits. A height of 4200 in both the
    // surface and the picture shows that the size is measured after the wait.
    t.browser.document_after_deferred = ScrollSize{1200, 4200};
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.browser.deferred_waits.size(), 1u);
    EXPECT_EQ(t.browser.deferred_waits[0].count(), 10000);
    EXPECT_EQ(t.browser.drawings.at(0).surface_height, 4200);
    Pixbuf picture = Decode(Picture("Example Domain.BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 4200);
}

TEST_F(SnapshotTest, NothingTheUserDoesMeanwhileDisturbsTheDrawing) {
    int nested_clicks = 0;
    // This runs inside the drawing, the point where the view is hidden and its size must not
    // change under the engine.
    t.browser.while_drawing = [&] {
        f.TxtURL.SetText("http://elsewhere.example/");
        f.NavCmd.Click();
        t.shell.scale_width = 500;
        f.Form_Resize();
        f.CmndSnapShot.Click();
        // Calls the handler directly, past the button and its disabled state, so the handler
        // itself has to refuse a second snapshot.
        f.CmndSnapShot_Click();
        ++nested_clicks;
        EXPECT_FALSE(f.CmndSnapShot.Enabled());
        EXPECT_EQ(f.Label2.Caption(), "Please wait...");
        EXPECT_TRUE(t.browser.navigations.empty());
    };
    f.CmndSnapShot.Click();
    // Shows that the callback ran, and once. Without it the checks inside could be skipped
    // unnoticed.
    EXPECT_EQ(nested_clicks, 1);
    EXPECT_EQ(t.browser.drawings.size(), 1u);
    EXPECT_TRUE(fs::exists(Picture("Example Domain.BMP")));
    // The address asked for meanwhile is loaded once the snapshot has ended, fresh.
    EXPECT_EQ(t.browser.navigations, std::vector<std::string>{"http://elsewhere.example/"});
    EXPECT_EQ(t.browser.dropped_caches, std::vector<std::string>{"http://elsewhere.example/"});
    // The layout after the snapshot follows the new window size.
    EXPECT_EQ(t.browser.Width(), 500 - 15);
}

// On a desktop scaled by 2 the engine draws two device pixels to each CSS pixel: the picture
// holds all of them, the scroll bar's CSS width is cut twice over, the size boxes keep CSS
// pixels, and the limits count device pixels.
TEST_F(SnapshotTest, AScaledDesktopGetsEveryDevicePixel) {
    t.browser.scale_factor = 2;
    f.VscrlWidth = 17;
    struct Case {
        bool custom;
        int width, height;  // of the picture
    };
    // The bar is cut in device pixels: 2 * (1200 - 17) is 2366, where taking 17 from 2400 would
    // leave 2383 and half of the bar in the picture.
    for (const Case c : {Case{false, 2400, 6000}, Case{true, 2 * (1200 - 17), 6000}}) {
        fs::remove_all(Picture("Example Domain.BMP"));
        t.browser.drawings.clear();
        f.Check2.SetValue(c.custom ? 1 : 0);
        f.BWidth.SetText("1200");
        f.BHeight.SetText("3000");
        f.CmndSnapShot.Click();
        ASSERT_TRUE(t.shell.messages.empty()) << t.shell.messages[0].text;
        ASSERT_EQ(t.browser.drawings.size(), 1u);
        EXPECT_EQ(t.browser.drawings[0].surface_width, 2400);
        EXPECT_EQ(t.browser.drawings[0].surface_height, 6000);
        EXPECT_EQ(f.BWidth.Text(), "1200");
        EXPECT_EQ(f.BHeight.Text(), "3000");
        Pixbuf picture = Decode(Picture("Example Domain.BMP"));
        ASSERT_TRUE(picture);
        EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), c.width) << c.custom;
        EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), c.height) << c.custom;
        // The last kept column on the last row: it is right only if the surface was filled to its
        // far corner at the full scale.
        EXPECT_EQ(RgbAt(picture.get(), c.width - 1, 5999),
                  FakeBrowser::PatternAt(c.width - 1, 5999) & 0xFFFFFF);
    }
    // 1200 x 300,000 CSS px are 1,373 MiB to draw, 5,493 MiB at scale 2.
    f.Check2.SetValue(1);
    // At scale 1 this height would be within the 2048 MiB limit, so the refusal depends on the
    // scale being counted. The message gives the size in device pixels as well.
    f.BHeight.SetText("300000");
    t.browser.drawings.clear();
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_NE(t.shell.messages[0].text.find("2400 x 600000"), std::string::npos)
        << t.shell.messages[0].text;
    EXPECT_TRUE(t.browser.drawings.empty());
    ExpectRestored();
}

// An address typed and entered while the engine draws is neither lost nor loaded under the
// drawing: it is loaded when the snapshot has ended, whether the picture was written or not.
// Only the last one asked for counts.
TEST_F(SnapshotTest, AnAddressEnteredMeanwhileIsLoadedWhenTheSnapshotEnds) {
    for (const DrawFailure failure : {DrawFailure::kNone, DrawFailure::kEngineFailed}) {
        const bool drawn = failure == DrawFailure::kNone;
        SCOPED_TRACE(drawn ? "drawn" : "not drawn");
        t.browser.draw_outcome = DrawOutcome{failure, drawn ? "" : "drawing failed", ""};
        t.browser.navigations.clear();
        t.browser.dropped_caches.clear();
        t.shell.messages.clear();
        // Two addresses are asked for, one by the button and one by the Enter key. Both go through
        // the same pending request, where the second replaces the first.
        t.browser.while_drawing = [&] {
            f.TxtURL.SetText("first.example");
            f.NavCmd.Click();
            f.TxtURL.SetText("second.example");
            int enter = 13;
            f.TxtURL.signal_key_press.emit(enter);
            EXPECT_TRUE(t.browser.navigations.empty());
        };
        f.CmndSnapShot.Click();
        EXPECT_EQ(t.shell.messages.size(), drawn ? 0u : 1u);
        EXPECT_EQ(t.browser.navigations, std::vector<std::string>{"second.example"});
        EXPECT_EQ(t.browser.dropped_caches, std::vector<std::string>{"second.example"});
        ExpectRestored();
        // Nothing is kept for the next snapshot.
        t.browser.while_drawing = nullptr;
        // A second snapshot with nothing asked for meanwhile. The count stays at 1, so the pending
        // address was cleared when it was loaded.
        f.CmndSnapShot.Click();
        EXPECT_EQ(t.browser.navigations.size(), 1u);
    }
}

// Over an engine that answers later, the press returns at once and the window answers while the
// snapshot goes on: it shows its busy state, refuses a second press and a resize, and is
// restored once the picture is written.
TEST_F(SnapshotTest, WhileTheEngineWorksTheWindowAnswersAndRefusesASecondPress) {
    // With a delay the fake answers from the main loop, so Click returns with the snapshot still
    // under way and the test has to dispatch events to move it on.
    t.browser.answer_after = 20ms;
    f.CmndSnapShot.Click();
    EXPECT_TRUE(f.SnapshotUnderWay());
    // Stops as soon as the drawing has begun. The 5 s is an upper bound for a slow machine and not
    // a wait that is normally used up.
    ASSERT_TRUE(testing::DispatchUntil([&] { return !t.browser.drawings.empty(); }, 5s));
    EXPECT_EQ(f.Label2.Caption(), "Please wait...");
    EXPECT_FALSE(f.CmndSnapShot.Enabled());
    EXPECT_EQ(t.shell.pointer, MousePointer::kBusy);
    EXPECT_FALSE(t.browser.Visible());
    f.CmndSnapShot_Click();
    // The resize is refused while the snapshot runs: the view keeps its 783. The new width is not
    // lost, as the layout at the end reads it and gives 485.
    t.shell.scale_width = 500;
    f.Form_Resize();
    EXPECT_EQ(t.browser.Width(), 798 - 15);

    ASSERT_TRUE(testing::DispatchUntil([&] { return !f.SnapshotUnderWay(); }, 5s));
    EXPECT_EQ(t.browser.drawings.size(), 1u);
    EXPECT_TRUE(t.shell.messages.empty());
    EXPECT_TRUE(fs::exists(Picture("Example Domain.BMP")));
    EXPECT_FALSE(fs::exists(Picture("Example Domain (1).BMP")));
    EXPECT_EQ(t.browser.Width(), 500 - 15);
    EXPECT_EQ(t.shell.notices.size(), 1u);
}

// The window going away ends a snapshot wherever it waits for the engine: nothing is drawn or
// written after it, and the engine's late answer resumes nothing.
TEST_F(SnapshotTest, CancelledWhileItWaitsNothingMoreHappens) {
    t.browser.answer_after = 50ms;
    bool finished = false;
    f.signal_capture_finished.connect([&] { finished = true; });
    f.CmndSnapShot.Click();
    // The cancel has to come while the snapshot waits for late content, so events are dispatched
    // until that wait has been asked for.
    ASSERT_TRUE(testing::DispatchUntil([&] { return !t.browser.deferred_waits.empty(); }, 5s));
    f.CancelWork();
    EXPECT_FALSE(f.SnapshotUnderWay());
    EXPECT_FALSE(f.Capturing());
    // Well beyond the 50 ms delay, so the late answer has its chance to arrive and to resume the
    // command wrongly before the checks are made.
    testing::DispatchFor(300ms);
    EXPECT_TRUE(t.browser.drawings.empty());
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(t.shell.messages.empty());
}

// A message box holds the command until it is answered: the failure's box comes before "Ready
// !!!", and the missing folder's before the focus moves; a press meanwhile is refused.
TEST_F(SnapshotTest, TheCommandGoesOnOnlyOnceItsMessageBoxIsAnswered) {
    // Boxes now stay open until AnswerBox is called.
    t.shell.hold_boxes = true;
    t.browser.draw_outcome = DrawOutcome{DrawFailure::kEngineFailed, "drawing failed", ""};
    f.CmndSnapShot.Click();
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.shell.messages[0].text, "Failure !!!\r\ndrawing failed");
    // Time for the command to run on, if it did not wait for the box. The status line must still
    // show the busy text after it.
    testing::DispatchFor(100ms);
    EXPECT_EQ(f.Label2.Caption(), "Please wait...");
    EXPECT_FALSE(f.CmndSnapShot.Enabled());
    f.CmndSnapShot_Click();
    EXPECT_EQ(t.shell.messages.size(), 1u);
    t.shell.AnswerBox();
    ASSERT_TRUE(testing::DispatchUntil([&] { return !f.SnapshotUnderWay(); }, 5s));
    ExpectRestored();

    f.TxtFolder.SetText(folder.File("missing"));
    f.CmndSnapShot.Click();
    // The messages are not cleared in between, so the missing folder's box is the second.
    ASSERT_EQ(t.shell.messages.size(), 2u);
    testing::DispatchFor(100ms);
    // Nothing has moved the focus so far. It goes to the folder box only after the answer, which
    // is checked below.
    EXPECT_EQ(t.shell.focus, nullptr);
    EXPECT_EQ(t.shell.boxes_open, 1);
    t.shell.AnswerBox();
    ASSERT_TRUE(testing::DispatchUntil([&] { return !f.SnapshotUnderWay(); }, 5s));
    EXPECT_EQ(t.shell.focus, &f.TxtFolder);
    EXPECT_EQ(t.shell.boxes_open, 0);
}

}  // namespace
}  // namespace vistrel
