#include "engine/texture_pixels.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vistrel {
namespace {

using TexturePtr = std::unique_ptr<GdkTexture, decltype(&g_object_unref)>;

// A texture like the engine's drawings (B, G, R, A premultiplied) with rows padded to `stride`,
// every pixel different and the padding filled with a value no pixel has.
TexturePtr MakeTexture(int width, int height, std::size_t stride,
                       GdkMemoryFormat format = GDK_MEMORY_B8G8R8A8_PREMULTIPLIED) {
    std::vector<std::uint8_t> bytes(stride * static_cast<std::size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bytes.data() + stride * y + 4 * x;
            const std::uint8_t alpha = (x + y) % 5 == 0 ? 0x80 : 0xFF;
            p[0] = static_cast<std::uint8_t>((x * 7 + y) % alpha);
            p[1] = static_cast<std::uint8_t>((x + y * 13) % alpha);
            p[2] = static_cast<std::uint8_t>((x * y + 3) % alpha);
            p[3] = alpha;
        }
    }
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    TexturePtr texture(gdk_memory_texture_new(width, height, format, data, stride),
                       &g_object_unref);
    g_bytes_unref(data);
    return texture;
}

bool SamePixels(const Surface& a, const Surface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), a.Width() * Surface::kBytesPerPixel) != 0) return false;
    }
    return true;
}

TEST(TexturePixelsTest, ThisGtkViewsTheEnginesDrawingsWithoutACopy) {
    EXPECT_TRUE(CanViewTexturePixels());
}

// Both routes give the same pixels, for tight and for padded rows.
TEST(TexturePixelsTest, TheViewAndTheDownloadHoldIdenticalPixels) {
    struct Case {
        int width, height;
        std::size_t stride;
    };
    for (const Case c : {Case{1, 1, 4}, Case{3, 7, 12}, Case{37, 19, 160}, Case{1200, 64, 4800}}) {
        const TexturePtr texture = MakeTexture(c.width, c.height, c.stride);
        TextureRoute route = TextureRoute::kDownload;
        const Surface viewed = TexturePixels(texture.get(), &route);
        const Surface downloaded = DownloadTexturePixels(texture.get());
        EXPECT_EQ(route, CanViewTexturePixels() ? ViewingRoute() : TextureRoute::kDownload)
            << c.width;
        EXPECT_EQ(viewed.IsView(), route != TextureRoute::kDownload);
        EXPECT_FALSE(downloaded.IsView());
        EXPECT_TRUE(SamePixels(viewed, downloaded)) << c.width << " x " << c.height;
    }
}

TEST(TexturePixelsTest, TheViewIsTheTexturesOwnMemory) {
    const TexturePtr texture = MakeTexture(16, 8, 80);
    const Surface viewed = TexturePixels(texture.get());
    ASSERT_TRUE(viewed.IsView());
    EXPECT_EQ(viewed.Stride(), 80u);
    // The same bytes: a second view of the texture points at the same place.
    const Surface again = TexturePixels(texture.get());
    EXPECT_EQ(viewed.Data(), again.Data());
}

// The surface keeps the texture's memory after every other reference to the texture has gone:
// on GTK 4.8 by keeping the texture itself, from 4.10 on by keeping the bytes the downloader
// handed over (the texture may go before them).
TEST(TexturePixelsTest, TheViewKeepsTheTexturesMemoryUntilItGoes) {
    TexturePtr texture = MakeTexture(8, 8, 32);
    const Surface downloaded = DownloadTexturePixels(texture.get());
    bool finalized = false;
    g_object_weak_ref(
        G_OBJECT(texture.get()), [](gpointer done, GObject*) { *static_cast<bool*>(done) = true; },
        &finalized);
    const bool keeps_texture = ViewingRoute() == TextureRoute::kMemory;
    {
        TextureRoute route = TextureRoute::kDownload;
        Surface viewed = TexturePixels(texture.get(), &route);
        ASSERT_TRUE(viewed.IsView());
        EXPECT_EQ(route, ViewingRoute());
        texture.reset();
        if (keeps_texture) {
            EXPECT_FALSE(finalized);
        }
        Surface moved = std::move(viewed);
        EXPECT_TRUE(SamePixels(moved, downloaded));
        if (keeps_texture) {
            EXPECT_FALSE(finalized);
        }
    }
    EXPECT_TRUE(finalized);
}

// Textures in another format are converted by the download, as before.
TEST(TexturePixelsTest, OtherFormatsAreDownloaded) {
    for (const GdkMemoryFormat format :
         {GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, GDK_MEMORY_A8R8G8B8, GDK_MEMORY_B8G8R8A8}) {
        const TexturePtr texture = MakeTexture(9, 5, 36, format);
        TextureRoute route = TextureRoute::kMemory;
        const Surface pixels = TexturePixels(texture.get(), &route);
        EXPECT_EQ(route, TextureRoute::kDownload) << format;
        EXPECT_FALSE(pixels.IsView());
        EXPECT_TRUE(SamePixels(pixels, DownloadTexturePixels(texture.get()))) << format;
    }
}

}  // namespace
}  // namespace vistrel
