// Snapshots on a desktop scaled by 2 (GDK_SCALE=2; CTest runs these tests so): the engine draws
// two device pixels to each CSS pixel, and the picture holds every one of them.
#include <gtest/gtest.h>

#include <string>

#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"

namespace vistrel {
namespace {

using testing::AppUnderTest;
using testing::DecodedPicture;
using testing::DecodePicture;
using testing::TempDir;
using testing::WritePage;

constexpr int kScale = 2;

// 783 x 20,667 CSS px (the view's width): 20 px squares of their own colours in the corners and
// the middle.
std::string CornerPage() {
    const auto mark = [](int left, int top, const char* colour) {
        return "<div style=\"position:absolute;left:" + std::to_string(left) +
               "px;top:" + std::to_string(top) + "px;width:20px;height:20px;background:" + colour +
               "\"></div>";
    };
    return "<!doctype html><html><head><title>Corners</title><style>"
           "html,body{margin:0;background:#fff}body{height:20667px;overflow-x:hidden}"
           "</style></head><body>" +
           mark(0, 0, "#ff0000") + mark(763, 0, "#00ff00") + mark(380, 10000, "#0000ff") +
           mark(0, 20647, "#ffff00") + mark(763, 20647, "#ff00ff") + "</body></html>";
}

std::uint32_t Rgb(const DecodedPicture& p, int x, int y) {
    const std::uint8_t* px = p.Pixel(x, y);
    return (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
}

class HiDpiSnapshotGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.Start();
        if (app.browser().ScaleFactor() != kScale) GTEST_SKIP() << "needs GDK_SCALE=2";
        ASSERT_TRUE(app.Load(WritePage(pages, "corners.html", CornerPage()), "Corners"));
        app.form().Check1.SetValue(1);
    }

    // The CSS pixel (x, y) of the page, as device pixels: both of its device pixels' corners.
    void ExpectAt(const DecodedPicture& picture, int x, int y, std::uint32_t rgb) {
        EXPECT_EQ(Rgb(picture, kScale * x, kScale * y), rgb) << x << "," << y;
        EXPECT_EQ(Rgb(picture, kScale * x + 1, kScale * y + 1), rgb) << x << "," << y;
    }

    TempDir pages;
    AppUnderTest app;
};

TEST_F(HiDpiSnapshotGuiTest, TheWholePageAtTwiceItsCssSize) {
    EXPECT_EQ(app.form().BWidth.Text(), "783");
    EXPECT_EQ(app.form().BHeight.Text(), "20667");
    app.form().CboFileType.SetListIndex(2);
    app.Snapshot();
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    // The size boxes keep CSS pixels.
    EXPECT_EQ(app.form().BWidth.Text(), "783");
    EXPECT_EQ(app.form().BHeight.Text(), "20667");
    const auto picture = DecodePicture(app.UserFolder() + "/Corners.PNG");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1566);
    EXPECT_EQ(picture->height, 41334);
    ExpectAt(*picture, 5, 5, 0xFF0000);
    ExpectAt(*picture, 19, 19, 0xFF0000);
    ExpectAt(*picture, 20, 20, 0xFFFFFF);
    ExpectAt(*picture, 777, 5, 0x00FF00);
    ExpectAt(*picture, 390, 10010, 0x0000FF);
    ExpectAt(*picture, 5, 20660, 0xFFFF00);
    ExpectAt(*picture, 777, 20666, 0xFF00FF);
    ExpectAt(*picture, 400, 15000, 0xFFFFFF);
}

TEST_F(HiDpiSnapshotGuiTest, ACustomSizeAtTwiceItsCssSize) {
    app.SnapshotAtSize("783", "10030");
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
    // Given its place back, the view shows the page's own size again, in CSS pixels.
    EXPECT_EQ(app.form().BWidth.Text(), "783");
    EXPECT_EQ(app.form().BHeight.Text(), "20667");
    const auto picture = DecodePicture(app.UserFolder() + "/Corners.BMP");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1566);
    EXPECT_EQ(picture->height, 20060);
    ExpectAt(*picture, 5, 5, 0xFF0000);
    ExpectAt(*picture, 777, 5, 0x00FF00);
    ExpectAt(*picture, 390, 10010, 0x0000FF);
    ExpectAt(*picture, 390, 10025, 0xFFFFFF);
}

// The limits count device pixels: a page that fits at scale 1 is refused before the drawing.
TEST_F(HiDpiSnapshotGuiTest, TheLimitsCountDevicePixels) {
    // 783 x 40,000 CSS px fit a JPEG (and 1566 x 80,000 device px do not).
    app.form().CboFileType.SetListIndex(1);
    app.SnapshotAtSize("783", "40000");
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_NE(app.messages[0].text.find("1566 x 80000"), std::string::npos) << app.messages[0].text;
    EXPECT_NE(app.messages[0].text.find("65500"), std::string::npos) << app.messages[0].text;
    app.messages.clear();
    // 783 x 200,000 CSS px are 626 MiB to draw, 2,505 MiB at scale 2.
    app.form().CboFileType.SetListIndex(0);
    app.SnapshotAtSize("783", "200000");
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_NE(app.messages[0].text.find("2048 MiB"), std::string::npos) << app.messages[0].text;
}

}  // namespace
}  // namespace vistrel
