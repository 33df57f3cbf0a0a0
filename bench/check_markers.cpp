// vistrel-check-markers FILE WIDTH HEIGHT X,Y,RRGGBB...: decodes FILE with gdk-pixbuf, a decoder
// of its own, and ends with status 0 when it is WIDTH x HEIGHT pixels and each pixel named has
// its colour; otherwise says what differs on standard error and ends with status 1.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Unref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT [X,Y,RRGGBB...]\n", argv[0]);
        return 2;
    }
    GError* error = nullptr;
    const std::unique_ptr<GdkPixbuf, Unref> picture(gdk_pixbuf_new_from_file(argv[1], &error));
    if (!picture) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error != nullptr ? error->message : "unreadable");
        if (error != nullptr) g_error_free(error);
        return 1;
    }
    const int width = gdk_pixbuf_get_width(picture.get());
    const int height = gdk_pixbuf_get_height(picture.get());
    if (width != std::atoi(argv[2]) || height != std::atoi(argv[3])) {
        std::fprintf(stderr, "%s: %d x %d, not %s x %s\n", argv[1], width, height, argv[2],
                     argv[3]);
        return 1;
    }
    const guchar* pixels = gdk_pixbuf_read_pixels(picture.get());
    const int stride = gdk_pixbuf_get_rowstride(picture.get());
    const int channels = gdk_pixbuf_get_n_channels(picture.get());
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        int x = 0, y = 0;
        unsigned colour = 0;
        if (std::sscanf(argv[i], "%d,%d,%x", &x, &y, &colour) != 3 || x < 0 || y < 0 ||
            x >= width || y >= height) {
            std::fprintf(stderr, "bad mark %s\n", argv[i]);
            return 2;
        }
        const guchar* p = pixels + static_cast<std::size_t>(y) * stride + x * channels;
        const unsigned found = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
        if (found != colour) {
            std::fprintf(stderr, "%s: %06X at %d,%d, not %06X\n", argv[1], found, x, y, colour);
            status = 1;
        }
    }
    return status;
}
