/*
 * Checks the pictures and icons linked into the program at two levels: the raw bundle entries, and
 * the textures or errors that LoadPicture gives. The bundle tests fetch bytes by full resource
 * path, decode them with gdk-pixbuf and judge size, transparency and colour from single pixels or
 * pixel counts. Colour checks use loose thresholds, so they recognise a motif without pinning
 * exact artwork. Lookup triggers the one-time linking and gtkmm setup itself, while tests that
 * call LoadPicture directly must initialise gtkmm first.
 */
#include "toolkit/resources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>
#include <utility>

#include "base/app_error.h"

namespace vistrel {
namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
// GBytes is reference counted but is not a GObject, so g_object_unref cannot release it.
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// Looks a file up in the program's bundle the way GTK does, by its full resource path.
BytesPtr Lookup(const std::string& path) {
    // The bundle is only linked in through the resources API; touch it once.
    static const bool linked = [] {
        Gtk::init_gtkmm_internals();  // wraps GDK's objects; needs no display
        static_cast<void>(LoadPicture("snapshot.png"));
        return true;
    }();
    static_cast<void>(linked);
    // The lookup hands over a reference, which the pointer now owns. A missing path gives null,
    // and the error detail is dropped, so callers must test the result.
    return BytesPtr(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

// Decodes with gdk-pixbuf, independently of the program's own loading.
PixbufPtr Decode(GBytes* bytes) {
    // The stream holds its own reference to the bytes, so the caller keeps ownership of what it
    // passed in.
    std::unique_ptr<GInputStream, GObjectUnref> stream(g_memory_input_stream_new_from_bytes(bytes));
    // Data that cannot be decoded gives a null pointer.
    return PixbufPtr(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
}

struct Rgba {
    int r, g, b, a;
};

// Reads one pixel; x and y must lie inside the picture, as nothing here checks them.
Rgba PixelAt(const GdkPixbuf* pixbuf, int x, int y) {
    // Rows may be padded, so the row step is the rowstride, not width times channels. With a
    // rowstride of 72 and 4 channels, pixel (2, 1) starts at byte 72 + 8 = 80.
    const guint8* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    // Without an alpha channel there is no fourth byte to read, so the pixel counts as opaque.
    return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255};
}

// Nearly opaque and clearly red: (160, 20, 20, 255) passes, while white fails on green and blue.
bool IsPlateRed(Rgba c) { return c.a > 200 && c.r > 80 && c.g < 60 && c.b < 60; }

// How many pixels of the picture satisfy `test`.
template <typename Test>
int Count(const GdkPixbuf* pixbuf, Test test) {
    int n = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) n += test(PixelAt(pixbuf, x, y));
    return n;
}

// The path is a full resource path in the bundle test but a bare picture name in the LoadPicture
// test.
struct Entry {
    std::string path;
    int width, height;
};

TEST(ResourcesTest, BundleHoldsEveryPictureAndIconAtItsSize) {
    const std::string icons = std::string(kResourcePrefix) + "icons/";
    const Entry entries[] = {
        {std::string(kResourcePrefix) + "pictures/snapshot.png", 71, 40},
        {std::string(kResourcePrefix) + "pictures/navigate.png", 18, 16},
        {icons + "16x16/apps/org.vistrel.Vistrel.png", 16, 16},
        {icons + "32x32/apps/org.vistrel.Vistrel.png", 32, 32},
        {icons + "48x48/apps/org.vistrel.Vistrel.png", 48, 48},
        {icons + "64x64/apps/org.vistrel.Vistrel.png", 64, 64},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.path);
        auto bytes = Lookup(e.path);
        ASSERT_TRUE(bytes);
        auto pixbuf = Decode(bytes.get());
        ASSERT_TRUE(pixbuf);
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), e.width);
        EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), e.height);
    }
}

TEST(ResourcesTest, IconsAreTheRedPlateWithAWhiteStrokeOnATransparentCorner) {
    for (int size : {16, 32, 48, 64}) {
        SCOPED_TRACE(size);
        const std::string side = std::to_string(size);
        auto bytes = Lookup(std::string(kResourcePrefix) + "icons/" + side + "x" + side +
                            "/apps/org.vistrel.Vistrel.png");
        ASSERT_TRUE(bytes);
        auto icon = Decode(bytes.get());
        ASSERT_TRUE(icon);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon.get()));
        EXPECT_LT(PixelAt(icon.get(), 0, 0).a, 64);  // rounded corner
        // An eighth in from the left at mid-height, (2, 8) at size 16, must show the plate and not
        // the stroke.
        EXPECT_TRUE(IsPlateRed(PixelAt(icon.get(), size / 8, size / 2)));
        const int white = Count(
            icon.get(), [](Rgba c) { return c.a > 200 && c.r > 220 && c.g > 220 && c.b > 220; });
        // The minimum grows with the area: more than 8 white pixels at size 16, more than 136 at
        // 64.
        EXPECT_GT(white, size * size / 30);
    }
}

TEST(ResourcesTest, ScalableIconIsAnSvgOfTheSameMotif) {
    auto bytes =
        Lookup(std::string(kResourcePrefix) + "icons/scalable/apps/org.vistrel.Vistrel.svg");
    ASSERT_TRUE(bytes);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The bytes carry no promised terminating zero, so the string is built from the explicit size.
    EXPECT_NE(std::string(data, size).find("<svg"), std::string::npos);
    bool svg_loader = false;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
        svg_loader |= std::string(name) == "svg";
        g_free(name);
    }
    // Only the list itself is freed; the formats in it belong to gdk-pixbuf. Each name was a copy
    // and is freed in the loop.
    g_slist_free(formats);
    // SVG support is an optional gdk-pixbuf loader. Skipping only here keeps the lookup and text
    // checks above in force on machines without it.
    if (!svg_loader) GTEST_SKIP() << "gdk-pixbuf has no SVG loader (librsvg2-common)";
    auto icon = Decode(bytes.get());
    ASSERT_TRUE(icon);
    EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 64);
    // The same relative spot as in the PNG test, size / 8 and size / 2 for size 64.
    EXPECT_TRUE(IsPlateRed(PixelAt(icon.get(), 8, 32)));
}

TEST(ResourcesTest, ButtonPicturesShowTheirMotifs) {
    auto snapshot_bytes = Lookup(std::string(kResourcePrefix) + "pictures/snapshot.png");
    auto navigate_bytes = Lookup(std::string(kResourcePrefix) + "pictures/navigate.png");
    ASSERT_TRUE(snapshot_bytes && navigate_bytes);
    auto snapshot = Decode(snapshot_bytes.get());
    auto globe = Decode(navigate_bytes.get());
    ASSERT_TRUE(snapshot && globe);

    // On a transparent ground, so a dark theme shows no light tile around them.
    for (GdkPixbuf* picture : {snapshot.get(), globe.get()}) {
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(picture));
        const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
            EXPECT_LT(PixelAt(picture, x, y).a, 32) << x << "," << y;
        }
        EXPECT_EQ(PixelAt(picture, w / 2, h / 2).a, 255);
    }
    // More than half of the picture, 1420 of its 2840 pixels, must be plate red.
    EXPECT_GT(Count(snapshot.get(), IsPlateRed), 71 * 40 / 2);
    EXPECT_GT(Count(snapshot.get(),
                    [](Rgba c) { return c.a > 200 && c.r > 220 && c.g > 220 && c.b > 220; }),
              40);

    // Blue and green are judged by their lead over the other channels, not by brightness. No pixel
    // counts as both, since each test needs its channel to beat the other by more than 20.
    const int blue = Count(globe.get(), [](Rgba c) { return c.b > c.r + 60 && c.b > c.g + 20; });
    const int green = Count(globe.get(), [](Rgba c) { return c.g > c.r + 40 && c.g > c.b + 20; });
    // Of 288 pixels, more than 36 must be blue and more than 28 green.
    EXPECT_GT(blue, 18 * 16 / 8);
    EXPECT_GT(green, 18 * 16 / 10);
}

TEST(ResourcesTest, LoadPictureDecodesAtThePictureSize) {
    Gtk::init_gtkmm_internals();  // wraps GDK's objects; needs no display
    const Entry cases[] = {{"snapshot.png", 71, 40}, {"navigate.png", 18, 16}};
    for (const auto& c : cases) {
        auto texture = LoadPicture(c.path);
        ASSERT_TRUE(texture) << c.path;
        EXPECT_EQ(texture->get_width(), c.width) << c.path;
        EXPECT_EQ(texture->get_height(), c.height) << c.path;
    }
}

TEST(ResourcesTest, LoadPictureOfAnUnknownNameIsFileNotFound) {
    Gtk::init_gtkmm_internals();
    for (const char* name : {"missing.jpg", "", "../icons/64x64/apps/org.vistrel.Vistrel.png"}) {
        try {
            LoadPicture(name);
            // Reached only if LoadPicture did not throw. The failure is non-fatal, so the
            // remaining names are still tried.
            ADD_FAILURE() << "no error for \"" << name << "\"";
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number(), error_number::kFileNotFound) << name;
        }
    }
}

}  // namespace
}  // namespace vistrel
