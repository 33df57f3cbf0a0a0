/*
 * Exercises a surface of four-byte pixels that either owns its memory or looks at memory held by
 * an owner. Small pictures are filled with values that can be worked out from their position, then
 * read back as bytes or as 24-bit rows. The views carry the rule that matters most: const access
 * reads in place, while the first non-const access must turn the view into its own packed copy.
 * Pointers taken before a move or a write show whether pixels were shared or copied.
 */
#include "base/surface.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/app_error.h"

namespace vistrel {
namespace {

TEST(Bgr24StrideTest, RoundsRowUpToMultipleOfFour) {
    // A row takes three bytes a pixel, rounded up: 5 pixels are 15 bytes and become 16, while 4
    // pixels are 12 and need no padding.
    const std::vector<std::pair<int, int>> cases = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    for (const auto& [width, stride] : cases) EXPECT_EQ(Bgr24Stride(width), stride) << width;
}

TEST(SurfaceTest, RefusesEmptySides) {
    EXPECT_THROW(Surface(0, 5), AppError);
    EXPECT_THROW(Surface(5, -1), AppError);
}

TEST(SurfaceTest, ReadOutIsBottomUpBgrWithZeroPadding) {
    Surface s(5, 2);
    // Opaque black leaves every colour byte 0, so only the six bytes set below can show up in the
    // read-out.
    s.Fill(0xFF000000);
    // Top-left pixel red-ish, bottom-left blue-ish.
    s.Row(0)[0] = 1;
    s.Row(0)[1] = 2;
    s.Row(0)[2] = 3;
    s.Row(1)[0] = 7;
    s.Row(1)[1] = 8;
    s.Row(1)[2] = 9;
    // The buffer starts as 0xEE so that the zeros expected at 15 and 31 must have been written by
    // the read-out.
    std::vector<std::uint8_t> out(2 * 16, 0xEE);
    ReadBottomUpBgr24(s, 5, 2, 0, 2, out.data());
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[15], 0);  // padding
    // The second output row starts at the stride, 16, and holds the surface's top row.
    EXPECT_EQ(out[16], 1);
    EXPECT_EQ(out[17], 2);
    EXPECT_EQ(out[18], 3);
    EXPECT_EQ(out[31], 0);
}

TEST(SurfaceTest, CopyFromIsClippedToBothSurfaces) {
    Surface big(4, 4), small(2, 2);
    big.Fill(0xFF112233);
    small.Fill(0xFF000000);
    // Asks for 10 by 10 pixels, more than either surface has; only the 2 by 2 that both share may
    // be copied.
    small.CopyFrom(big, 10, 10);
    // Byte 4 starts the second pixel of the last row, so the copy reached the far corner; blue
    // lies first and red third.
    EXPECT_EQ(small.Row(1)[4], 0x33);
    EXPECT_EQ(small.Row(1)[6], 0x11);
}

// A view reads its owner's pixels in place, rows Stride() apart; the first write makes it a
// copy of its own, and the owner's memory, read only here as the engine's drawings are, is left
// alone.
TEST(SurfaceTest, AViewReadsInPlaceAndCopiesBeforeItsFirstWrite) {
    const long page = sysconf(_SC_PAGESIZE);
    void* mapping = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapping);
    // Each byte holds its own offset, so an expected value below is also the address it was read
    // from.
    for (int i = 0; i < 3 * 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    // From here a write through the view that skipped the copy would fault instead of passing
    // unnoticed.
    ASSERT_EQ(mprotect(mapping, page, PROT_READ), 0);
    std::shared_ptr<void> owner(mapping, [page](void* m) { munmap(m, page); });

    // Both ways of writing are tried, each on a fresh view, because the first write ends the view.
    for (const bool fill : {false, true}) {
        Surface view = Surface::View(2, 3, 16, bytes, owner);
        // Row() on the non-const view counts as a write, so the address is checked through a const
        // reference.
        const Surface& read = view;
        EXPECT_TRUE(view.IsView());
        EXPECT_EQ(read.Row(2), bytes + 32);
        std::vector<std::uint8_t> out(3 * 8);
        ReadBottomUpBgr24(view, 2, 3, 0, 3, out.data());
        EXPECT_EQ(out[0], 32);  // bottom row first
        // The second pixel of the bottom row lies at 32 + 4; the fourth byte of each pixel is
        // dropped.
        EXPECT_EQ(out[3], 36);
        EXPECT_EQ(out[6], 0);  // padding

        if (fill) {
            view.Fill(0xFF112233);
            EXPECT_EQ(view.Row(2)[0], 0x33);
        } else {
            view.Row(1)[0] = 0xAB;
            EXPECT_EQ(view.Row(1)[0], 0xAB);
            EXPECT_EQ(view.Row(1)[1], 17);  // the rest copied
            EXPECT_EQ(view.Row(2)[7], 39);
        }
        EXPECT_FALSE(view.IsView());
        // The copy packs its rows: 2 pixels of 4 bytes, not the owner's 16.
        EXPECT_EQ(view.Stride(), 8u);
        EXPECT_EQ(bytes[16], 16);
    }
}

// The owner lives exactly as long as the view, wherever the view is moved.
TEST(SurfaceTest, AViewHoldsItsOwnerUntilItGoes) {
    auto owner = std::make_shared<std::vector<std::uint8_t>>(64);
    const std::weak_ptr<std::vector<std::uint8_t>> watch = owner;
    // Taken before the owner is moved away, to compare addresses after both moves.
    std::uint8_t* pixels = owner->data();
    Surface target(1, 1);
    {
        Surface view = Surface::View(4, 4, 16, pixels, std::move(owner));
        target = std::move(view);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_EQ(std::as_const(target).Data(), pixels);
    EXPECT_EQ(target.Width(), 4);
    EXPECT_FALSE(watch.expired());
    target = Surface(2, 2);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(target.IsView());
}

TEST(SurfaceTest, RefusesViewsThatCannotHoldTheirPixels) {
    auto owner = std::make_shared<std::vector<std::uint8_t>>(64);
    EXPECT_THROW(Surface::View(4, 4, 12, owner->data(), owner), AppError);  // rows too short
    // 14 bytes would hold three pixels, but the next row would start in the middle of a pixel.
    EXPECT_THROW(Surface::View(3, 4, 14, owner->data(), owner), AppError);  // not whole pixels
    EXPECT_THROW(Surface::View(0, 4, 16, owner->data(), owner), AppError);
    EXPECT_THROW(Surface::View(4, 4, 16, nullptr, owner), AppError);
    EXPECT_THROW(Surface::View(4, 4, 16, owner->data(), nullptr), AppError);
}

// A part reads the whole's pixels where they lie, and a write to it leaves the whole alone.
TEST(SurfaceTest, APartViewsItsRectangleOfTheWhole) {
    Surface whole(5, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The value spells the position: column 1 of row 2 is 21.
            reinterpret_cast<std::uint32_t*>(whole.Row(y))[x] =
                static_cast<std::uint32_t>(10 * y + x);
        }
    }
    const std::uint8_t* whole_pixels = std::as_const(whole).Data();
    Surface part = Surface::Part(std::move(whole), 1, 2, 3, 2);
    const Surface& read = part;
    EXPECT_TRUE(part.IsView());
    EXPECT_EQ(part.Width(), 3);
    EXPECT_EQ(part.Height(), 2);
    // Two rows down and one four-byte pixel right; the part keeps the whole's stride.
    EXPECT_EQ(read.Data(), whole_pixels + 2 * read.Stride() + 4);
    const auto pixel = [&read](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(read.Row(y))[x];
    };
    EXPECT_EQ(pixel(0, 0), 21u);
    EXPECT_EQ(pixel(2, 0), 23u);
    EXPECT_EQ(pixel(2, 1), 33u);
    part.Fill(0xFF000000u);
    EXPECT_FALSE(part.IsView());
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(whole_pixels + 2 * 20)[1], 21u);

    struct Rectangle {
        int x, y, width, height;
    };
    // Negative corners, empty sides, then rectangles one pixel too far: 4 + 2 passes the width 5,
    // and 3 + 2 passes the height 4.
    for (const Rectangle r :
         {Rectangle{-1, 0, 2, 2}, Rectangle{0, -1, 2, 2}, Rectangle{0, 0, 0, 2},
          Rectangle{0, 0, 2, 0}, Rectangle{4, 0, 2, 1}, Rectangle{0, 3, 1, 2}}) {
        EXPECT_THROW(Surface::Part(Surface(5, 4), r.x, r.y, r.width, r.height), AppError)
            << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    EXPECT_EQ(Surface::Part(Surface(5, 4), 4, 3, 1, 1).Width(), 1);
}

}  // namespace
}  // namespace vistrel
