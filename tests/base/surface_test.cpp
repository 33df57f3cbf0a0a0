#include "base/surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/app_error.h"

namespace vistrel {
namespace {

TEST(Bgr24StrideTest, RoundsRowUpToMultipleOfFour) {
    const std::vector<std::pair<int, int>> cases = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    for (const auto& [width, stride] : cases) EXPECT_EQ(Bgr24Stride(width), stride) << width;
}

TEST(SurfaceTest, RefusesEmptySides) {
    EXPECT_THROW(Surface(0, 5), AppError);
    EXPECT_THROW(Surface(5, -1), AppError);
}

TEST(SurfaceTest, ReadOutIsBottomUpBgrWithZeroPadding) {
    Surface s(5, 2);
    s.Fill(0xFF000000);
    // Top-left pixel red-ish, bottom-left blue-ish.
    s.Row(0)[0] = 1;
    s.Row(0)[1] = 2;
    s.Row(0)[2] = 3;
    s.Row(1)[0] = 7;
    s.Row(1)[1] = 8;
    s.Row(1)[2] = 9;
    std::vector<std::uint8_t> out(2 * 16, 0xEE);
    ReadBottomUpBgr24(s, 5, 2, 0, 2, out.data());
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[15], 0);  // padding
    EXPECT_EQ(out[16], 1);
    EXPECT_EQ(out[17], 2);
    EXPECT_EQ(out[18], 3);
    EXPECT_EQ(out[31], 0);
}

TEST(SurfaceTest, CopyFromIsClippedToBothSurfaces) {
    Surface big(4, 4), small(2, 2);
    big.Fill(0xFF112233);
    small.Fill(0xFF000000);
    small.CopyFrom(big, 10, 10);
    EXPECT_EQ(small.Row(1)[4], 0x33);
    EXPECT_EQ(small.Row(1)[6], 0x11);
}

}  // namespace
}  // namespace vistrel
