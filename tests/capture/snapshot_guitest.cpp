// The whole job with the real window and engine: a page loaded, the snapshot button pressed, the
// picture file decoded again by an independent decoder.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/gui/overlay_scrolling.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::AppUnderTest;
using testing::DecodePicture;
using testing::TempDir;
using testing::WritePage;

// Colour bands of `band` pixels each, 1200 pixels wide, with small corner marks.
std::string BandPage(const std::string& title, int bands, int band) {
    // The colours repeat every three bands, so the fourth band (i = 3) is red again. Tests work
    // out an expected colour from y / band % 3.
    const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
    std::string html = "<!doctype html><html><head><title>" + title +
                       "</title><style>html,body{margin:0;padding:0;background:#fff}"
                       "body{width:1200px}.b{width:1200px;height:" +
                       std::to_string(band) +
                       "px;position:relative}"
                       ".m{position:absolute;width:10px;height:10px}</style></head><body>";
    for (int i = 0; i < bands; ++i) {
        html += "<div class=b style=\"background:" + std::string(colours[i % 3]) + "\">";
        // The black mark sits in the top right corner and the yellow one in the bottom left, so a
        // picture short of columns on the right or rows at the foot loses a mark. With one band,
        // both marks are in it.
        if (i == 0) html += "<div class=m style=\"right:0;top:0;background:#000\"></div>";
        if (i == bands - 1) html += "<div class=m style=\"left:0;bottom:0;background:#ff0\"></div>";
        html += "</div>";
    }
    return html + "</body></html>";
}

// Packs a pixel as 0xRRGGBB so that it can be compared with the page's CSS colours. Red and green
// are widened to 32 bits before they are shifted.
std::uint32_t Rgb(const testing::DecodedPicture& p, int x, int y) {
    const std::uint8_t* px = p.Pixel(x, y);
    return (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
}

// Gives each test its own page folder and an application already started. A test that must change
// the desktop's settings before the start cannot use it, as SetUp runs ahead of the test's body.
class SnapshotGuiTest : public ::testing::Test {
protected:
    void SetUp() override { app.Start(); }

    std::string PicturePath(const std::string& name) const { return app.UserFolder() + "/" + name; }

    // Declared before the application, so it is destroyed after it: the pages outlive the engine
    // that has them loaded.
    TempDir pages;
    AppUnderTest app;
};

TEST_F(SnapshotGuiTest, MarkerPageOf1200By3000) {
    ASSERT_TRUE(
        app.Load(WritePage(pages, "markers.html", BandPage("Markers", 3, 1000)), "Markers"));
    app.form().Check1.SetValue(1);
    app.Snapshot();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(app.messages.empty()) << app.messages.front().text;
    EXPECT_EQ(app.form().BWidth.Text(), "1200");
    EXPECT_EQ(app.form().BHeight.Text(), "3000");
    const auto picture = DecodePicture(PicturePath("Markers.BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1200);
    EXPECT_EQ(picture->height, 3000);
    // The bands change at y = 1000 and 2000, so 1500 is green and 2995 blue. The marks cover 10 by
    // 10 pixels: x from 1190 and y up to 9 for the black one, x up to 9 and y from 2990 for the
    // yellow one.
    EXPECT_EQ(Rgb(*picture, 5, 20), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 1195, 5), 0x000000u);
    EXPECT_EQ(Rgb(*picture, 600, 1500), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 1195, 2995), 0x0000FFu);
    EXPECT_EQ(Rgb(*picture, 5, 2995), 0xFFFF00u);
    // The window is back as it was.
    EXPECT_EQ(app.form().Label2.Caption(), "Ready !!!");
    EXPECT_TRUE(app.form().CmndSnapShot.Enabled());
    EXPECT_TRUE(app.browser().Visible());
    // The view has its height within the window again, not the 3000 pixels of the page it has just
    // drawn.
    EXPECT_EQ(app.browser().Height(), app.window().ScaleHeight() - 110);
}

// Compares two drawings of one page, the whole document and the view at a typed size, where scroll
// bars take up room. It starts the application itself, because the scroll bar setting has to be in
// place before the window exists.
TEST(SnapshotClassicScrollBarGuiTest, OnlyADrawingOfTheViewLosesItsScrollBar) {
    // A desktop that draws classic scroll bars beside the content.
    const testing::OverlayScrolling classic(false);
    TempDir pages;
    AppUnderTest app;
    app.Start();
    ASSERT_TRUE(
        app.Load(WritePage(pages, "markers.html", BandPage("Markers", 3, 1000)), "Markers"));
    // A width of zero would make the cut picture as wide as the whole one, and the comparison
    // below would prove nothing, so the test stops here in that case.
    const int bar = app.form().VscrlWidth;
    ASSERT_GT(bar, 0);

    // The whole document is drawn without a scroll bar: the picture keeps every column.
    app.Snapshot();
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto whole = DecodePicture(app.UserFolder() + "/Markers.BMP");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 1200);
    EXPECT_EQ(Rgb(*whole, 1195, 5), 0x000000u);

    // The view drawn at a typed size has its scroll bar at the right edge, which is cut off.
    app.SnapshotAtSize("1200", "3000");
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    // The second picture of the same title gets a number in its name, so both files are there to
    // compare.
    const auto cut = DecodePicture(app.UserFolder() + "/Markers (1).BMP");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, 1200 - bar);
    EXPECT_EQ(cut->height, 3000);
    // The cut picture is the left part of the whole page.
    for (int y : {20, 1500, 2995}) {
        // The last x is the final column left after the cut: with a bar 15 pixels wide the picture
        // has 1185 columns and x is 1184. Equal pixels there show that the cut came off the right
        // edge and nothing was shifted or scaled.
        for (int x : {0, 600, 1200 - bar - 1}) EXPECT_EQ(Rgb(*cut, x, y), Rgb(*whole, x, y));
    }
}

TEST_F(SnapshotGuiTest, PageOf1200By40000InOnePicture) {
    ASSERT_TRUE(
        app.Load(WritePage(pages, "long.html", BandPage("Long page", 4, 10000)), "Long page"));
    app.form().Check1.SetValue(1);
    // The third entry of the file type list gives a PNG file, as the name decoded below shows.
    app.form().CboFileType.SetListIndex(2);
    app.Snapshot();
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto picture = DecodePicture(PicturePath("Long page.PNG"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1200);
    EXPECT_EQ(picture->height, 40000);
    // One sample from inside each band of 10,000 rows, then the two corner marks. A part drawn
    // twice, left out or put in the wrong place would change one of these colours.
    EXPECT_EQ(Rgb(*picture, 600, 5000), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 600, 15000), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 600, 25000), 0x0000FFu);
    EXPECT_EQ(Rgb(*picture, 600, 39000), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 1195, 5), 0x000000u);
    EXPECT_EQ(Rgb(*picture, 5, 39995), 0xFFFF00u);
}

// Uses a picture of 1200 by 100,000 pixels, 120 million in all, so that the write lasts long
// enough to be watched. A timer on the main loop looks in during the write, asks the window to
// close, and records what it sees for the checks after the snapshot.
TEST_F(SnapshotGuiTest, WindowRepaintsAndDefersClosingWhileALargePictureIsWritten) {
    ASSERT_TRUE(app.Load(WritePage(pages, "long.html", BandPage("Long", 100, 1000)), "Long",
                         std::chrono::seconds(60)));
    const fs::path folder = app.UserFolder();
    const fs::path picture_path = folder / "Long.BMP";
    // The picture being written: a file of this process's in the folder that has no name yet
    // (the writer names it only once it is whole).
    const auto writing = [&] {
        // Once the named file exists the write is over, so ticks after that do not count as ticks
        // during it.
        if (!app.form().Capturing() || fs::exists(picture_path)) return false;
        std::error_code ignored;
        // Linux lists a process's open files here as links, and the target of a file without a
        // name ends in " (deleted)". A link that cannot be read gives an empty path, which fails
        // the folder test and is passed over.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
            const std::string target = fs::read_symlink(entry.path(), ignored).string();
            if (target.rfind(folder.string() + "/", 0) == 0 &&
                target.find(" (deleted)") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // The clock's frame counter rises with the frames the window draws, so a higher count later in
    // the write shows that it was repainted.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(app.window().gobj()));
    ASSERT_NE(clock, nullptr);
    int ticks_while_writing = 0;
    // -1 means that no tick has yet fallen within the write. The first one that does replaces it,
    // which also makes the close request below happen only once.
    gint64 first_frame = -1, last_frame = -1;
    bool busy_state_held = true;
    bool closed_early = false;
    const auto closed = [&] { return app.WindowClosed(); };
    // The callback can run only while the main loop turns, so its ticks during Snapshot() show
    // that the loop is kept going. Returning true keeps the timer alive for the next tick, 5 ms
    // later at the earliest.
    sigc::connection timer = Glib::signal_timeout().connect(
        [&] {
            if (!writing()) return true;
            ++ticks_while_writing;
            last_frame = gdk_frame_clock_get_frame_counter(clock);
            if (first_frame < 0) {
                first_frame = last_frame;
                app.window().close();
            }
            // Both flags keep a bad result: one tick with the button enabled, another caption or
            // the window closed decides the outcome, whatever later ticks see.
            busy_state_held = busy_state_held && !app.form().CmndSnapShot.Enabled() &&
                              app.form().Label2.Caption() == "Please wait...";
            closed_early = closed_early || closed();
            // Asks for a new frame at each tick. Without it an unchanged window might have nothing
            // to draw, and the frame counter could stand still.
            app.window().queue_draw();
            return true;
        },
        5);
    app.Snapshot();
    // Stops the timer before the main loop is run again below, so the counts stay those of the
    // write.
    timer.disconnect();
    // Both states are read straight after Snapshot() returns, before RunUntil lets the main loop
    // carry out the waiting close.
    const bool whole_at_end = fs::exists(picture_path);
    const bool closed_at_end = closed();

    EXPECT_TRUE(app.messages.empty()) << app.messages.front().text;
    EXPECT_GE(ticks_while_writing, 3) << "the main loop stood still while the file was written";
    EXPECT_GT(last_frame, first_frame) << "the window did not repaint while the file was written";
    EXPECT_TRUE(busy_state_held);
    EXPECT_FALSE(closed_early);
    EXPECT_TRUE(whole_at_end);
    EXPECT_FALSE(closed_at_end);
    // The close asked for during the write comes once the snapshot has ended.
    EXPECT_TRUE(testing::RunUntil(closed, std::chrono::seconds(10)));
    const auto picture = DecodePicture(picture_path.string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1200);
    EXPECT_EQ(picture->height, 100000);
    EXPECT_EQ(Rgb(*picture, 600, 500), 0xFF0000u);
    // Row 50,500 lies in band 50, and 50 % 3 = 2 is blue. Row 99,500 lies in band 99, and 99 % 3 =
    // 0 is red.
    EXPECT_EQ(Rgb(*picture, 600, 50500), 0x0000FFu);
    EXPECT_EQ(Rgb(*picture, 600, 99500), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 5, 99995), 0xFFFF00u);
}

// The page turns blue only when it is laid out within 1100 by 800. A blue picture therefore shows
// a new layout at 1024 by 768, where a piece cut from a larger layout would be red.
TEST_F(SnapshotGuiTest, CustomSizeRelaysOutTheResponsivePage) {
    const std::string html =
        "<!doctype html><html><head><title>Responsive</title><style>"
        "html,body{margin:0}body{height:3000px;background:#ff0000}"
        "@media (max-width:1100px) and (max-height:800px){body{background:#0000ff}}"
        "</style></head><body></body></html>";
    ASSERT_TRUE(app.Load(WritePage(pages, "responsive.html", html), "Responsive"));
    app.form().Check1.SetValue(1);
    app.SnapshotAtSize("1024", "768");
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto picture = DecodePicture(PicturePath("Responsive.BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1024);
    EXPECT_EQ(picture->height, 768);
    EXPECT_EQ(Rgb(*picture, 512, 384), 0x0000FFu);
    // A point close to the bottom right corner: blue here means that no scroll bar is drawn over
    // the edge.
    EXPECT_EQ(Rgb(*picture, 1020, 760), 0x0000FFu);
    // Given its place back, the view shows the page's own size again.
    EXPECT_EQ(app.form().BHeight.Text(), "3000");
}

// The view itself is made 60,000 pixels high here, unlike the whole-document drawing of the other
// long pages. Row 45,000 is in band 4, and 4 % 3 = 1 is green.
TEST_F(SnapshotGuiTest, CustomSizeFarTallerThanTheWindow) {
    ASSERT_TRUE(app.Load(WritePage(pages, "tall.html", BandPage("Tall", 6, 10000)), "Tall"));
    app.form().Check1.SetValue(1);
    app.SnapshotAtSize("1200", "60000");
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    const auto picture = DecodePicture(PicturePath("Tall.BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1200);
    EXPECT_EQ(picture->height, 60000);
    EXPECT_EQ(Rgb(*picture, 600, 5000), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 600, 45000), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 5, 59995), 0xFFFF00u);
}

TEST_F(SnapshotGuiTest, NamingSequenceAndRefusals) {
    ASSERT_TRUE(app.Load(WritePage(pages, "small.html", BandPage("Small", 1, 300)), "Small"));
    for (int i = 0; i < 3; ++i) app.Snapshot();
    EXPECT_TRUE(app.messages.empty());
    for (const char* name : {"Small.BMP", "Small (1).BMP", "Small (2).BMP"}) {
        EXPECT_TRUE(DecodePicture(PicturePath(name))) << name;
    }
    // The first file has no number and the next two have 1 and 2, so after three pictures the
    // counter stands at 3, the number the next one would get.
    EXPECT_EQ(app.form().FCopy, 3);

    // A size that is not a number and one beyond what the engine draws: refused, window back.
    app.form().Check2.SetValue(1);
    for (auto [width, height] : {std::pair{"wide", "768"}, std::pair{"1200", "450000"}}) {
        app.messages.clear();
        app.form().BWidth.SetText(width);
        app.form().BHeight.SetText(height);
        app.Snapshot();
        ASSERT_EQ(app.messages.size(), 1u);
        // rfind with position 0 matches only at the start of the text, so this checks the heading
        // and leaves the reason after it open.
        EXPECT_EQ(app.messages[0].text.rfind("Failure !!!\r\n", 0), 0u);
        EXPECT_TRUE(app.form().CmndSnapShot.Enabled());
        EXPECT_TRUE(app.browser().Visible());
        EXPECT_EQ(app.form().Label2.Caption(), "Ready !!!");
    }
    // A refused snapshot uses up no number and leaves no file behind.
    EXPECT_EQ(app.form().FCopy, 3);
    EXPECT_FALSE(fs::exists(PicturePath("Small (3).BMP")));

    // A destination that does not exist.
    app.messages.clear();
    app.form().TxtFolder.SetText(app.UserFolder() + "/nowhere");
    app.Snapshot();
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].text, "Invalid Destination Folder Name\r\nNo such folder: " +
                                        app.UserFolder() + "/nowhere");
    // The box gets its closing separator even though the folder is refused, while the message
    // names the folder without it.
    EXPECT_EQ(app.form().TxtFolder.Text(), app.UserFolder() + "/nowhere/");
}

TEST_F(SnapshotGuiTest, EnterInTheAddressBoxLoadsThePage) {
    auto* entry = dynamic_cast<Gtk::Entry*>(app.window().WidgetOf(app.form().TxtURL));
    ASSERT_NE(entry, nullptr);
    const std::string path = WritePage(pages, "typed.html", BandPage("Typed", 1, 500));
    entry->set_text(path);
    EXPECT_EQ(app.form().TxtURL.Text(), path);
    // What the entry raises when the user presses Enter in it.
    g_signal_emit_by_name(entry->gobj(), "activate");
    // Waits for the title first and for the size boxes after it, as both are filled in by the main
    // loop after the signal has returned.
    ASSERT_TRUE(testing::RunUntil([&] { return app.browser().LocationName() == "Typed"; }));
    ASSERT_TRUE(testing::RunUntil([&] { return app.form().BHeight.Text() == "500"; }));
    // The box still holds the path as it was typed, not an address made from it.
    EXPECT_EQ(entry->get_text().raw(), path);
}

TEST_F(SnapshotGuiTest, FramesPageRefreshesSizeBoxesForEachDocument) {
    WritePage(pages, "frame.html", "<html><body style='margin:0;height:100px'>frame</body></html>");
    const std::string html =
        "<!doctype html><html><head><title>Frames</title></head>"
        "<body style='margin:0;width:1100px;height:2500px'>"
        "<iframe src='frame.html'></iframe><iframe src='frame.html'></iframe></body></html>";
    // Taken before the load, so that only completions belonging to this page are counted.
    const int before = app.completions;
    ASSERT_TRUE(app.Load(WritePage(pages, "frames.html", html), "Frames"));
    // Three completions are due: one for each of the two frames and one for the page round them.
    // The sizes are read only when no document is still being read, and must be the outer page's
    // 1100 by 2500, not a frame's height of 100.
    ASSERT_TRUE(testing::RunUntil(
        [&] { return app.completions - before >= 3 && !app.form().ReadingDocument(); }));
    EXPECT_EQ(app.form().BWidth.Text(), "1100");
    EXPECT_EQ(app.form().BHeight.Text(), "2500");
}

}  // namespace
}  // namespace vistrel
