/*
 * Reads picture files back through gdk-pixbuf, compares them with surfaces, and builds the
 * surfaces to compare with. DecodePicture reduces a file to packed RGB, which the two comparisons
 * walk against BGRA rows, leaving alpha out. The surface makers depend on nothing but size and
 * seed, so equal arguments give equal pixels.
 */
#include "support/decoded_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vistrel::testing {

std::optional<DecodedPicture> DecodePicture(const std::string& path, std::string* error) {
    GError* gerror = nullptr;
    GdkPixbuf* raw = gdk_pixbuf_new_from_file(path.c_str(), &gerror);
    if (raw == nullptr) {
        if (error != nullptr) *error = gerror != nullptr ? gerror->message : "unknown error";
        if (gerror != nullptr) g_error_free(gerror);
        return std::nullopt;
    }
    // Owns the reference from here on; raw stays valid until the function returns.
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(raw, g_object_unref);

    DecodedPicture picture;
    // The pixbuf does not carry its file format, so the file is examined a second time. The format
    // belongs to the library, but its name is a copy to be freed.
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr);
    if (format != nullptr) {
        gchar* name = gdk_pixbuf_format_get_name(format);
        picture.format = name;
        g_free(name);
    }
    picture.width = gdk_pixbuf_get_width(raw);
    picture.height = gdk_pixbuf_get_height(raw);
    const int channels = gdk_pixbuf_get_n_channels(raw);
    const int rowstride = gdk_pixbuf_get_rowstride(raw);
    const guchar* pixels = gdk_pixbuf_read_pixels(raw);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        // Source rows may be padded: 5 pixels of 3 bytes fill 15 bytes, while the rowstride may be
        // 16. The output rows stay at 15.
        const guchar* in = pixels + static_cast<std::size_t>(y) * rowstride;
        std::uint8_t* out = picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3;
        for (int x = 0; x < picture.width; ++x) {
            // Stepping by the channel count skips an alpha byte where there is one.
            out[3 * x + 0] = in[channels * x + 0];
            out[3 * x + 1] = in[channels * x + 1];
            out[3 * x + 2] = in[channels * x + 2];
        }
    }
    return picture;
}

double MeanAbsoluteError(const DecodedPicture& picture, const Surface& source) {
    std::int64_t sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* bgra = source.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* rgb = picture.Pixel(x, y);
            // The bytes are promoted to int, so a difference may be negative before abs. Red is
            // byte 0 in the picture but byte 2 in the surface.
            sum += std::abs(rgb[0] - bgra[4 * x + 2]) + std::abs(rgb[1] - bgra[4 * x + 1]) +
                   std::abs(rgb[2] - bgra[4 * x + 0]);
        }
    }
    // Averages over colour bytes, not pixels: a sum of 12 over 2 pixels gives 2.0.
    return static_cast<double>(sum) / (3.0 * picture.width * picture.height);
}

std::int64_t DifferingPixels(const DecodedPicture& picture, const Surface& source) {
    std::int64_t count = 0;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* bgra = source.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* rgb = picture.Pixel(x, y);
            // A pixel counts once, however many of its colours differ.
            if (rgb[0] != bgra[4 * x + 2] || rgb[1] != bgra[4 * x + 1] ||
                rgb[2] != bgra[4 * x + 0]) {
                ++count;
            }
        }
    }
    return count;
}

Surface MakeTestSurface(int width, int height, std::uint32_t seed) {
    Surface surface(width, height);
    // Unsigned arithmetic wraps, so overflow here is well defined. The seed shows in the noise
    // band alone, which starts at row 42; shorter surfaces look the same for all seeds.
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat soonest. Dropping 8 leaves 24, just enough for
        // three colour bytes.
        return state >> 8;
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = surface.Row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t b = 250, g = 248, r = 245;  // page background
            // Bands are 6 rows high and repeat every 48 rows: row 20 falls in band 3, the links.
            // Even bands keep the background.
            const int band = (y / 6) % 8;
            if (band == 1 && (x * 7 + y * 3) % 11 < 3) {  // dark text strokes
                b = g = r = 30;
            } else if (band == 3 && (x / 3 + y) % 5 < 2) {  // blue link text
                b = 200, g = 40, r = 20;
            } else if (band == 5) {  // gradient
                // The max avoids dividing by zero at a width of 1. At width 101, x = 50 gives blue
                // 127 and red 128.
                b = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
                g = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
                r = static_cast<std::uint8_t>(255 - b);
            } else if (band == 7) {  // noise, as photographs bring
                const std::uint32_t n = next();
                b = static_cast<std::uint8_t>(n), g = static_cast<std::uint8_t>(n >> 8),
                r = static_cast<std::uint8_t>(n >> 16);
            }
            row[4 * x + 0] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            // Runs from 255 down to 249 along each diagonal step.
            row[4 * x + 3] = static_cast<std::uint8_t>(255 - (x + y) % 7);
        }
    }
    return surface;
}

Surface MakeNoiseSurface(int width, int height, std::uint32_t seed) {
    Surface surface(width, height);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < surface.SizeBytes(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, the generator's best bits. Seed 0 works too: its first byte is 60.
        surface.Data()[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return surface;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vistrel::testing
