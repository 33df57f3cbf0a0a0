// The pages that bench/compare_tools.sh gives every full-page tool, and the check of what each
// tool made of them:
//   vistrel-bench-page page HEIGHT        the 1200 px wide text page, HEIGHT px tall, on stdout
//   vistrel-bench-page check FILE HEIGHT  status 0 when FILE is 1200 x HEIGHT with every marker
// The markers are squares of pure colour on top of the text, down to the page's last rows, so
// a picture cut short, stretched, shifted or gone blank part-way fails the check.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_page.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kSide = 40;

struct Marker {
    int x;
    int y;
    unsigned rgb;
};

std::vector<Marker> Markers(int height) {
    static const unsigned kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
    std::vector<Marker> markers;
    const int steps = 8;
    for (int i = 0; i <= steps; ++i) {
        const int y = (height - kSide) * i / steps;
        markers.push_back({40 + (i * 137) % (kWidth - 2 * kSide - 80), y, kColours[i % 5]});
    }
    markers.push_back({kWidth - kSide, height - kSide, 0xFF0000});  // the last pixels
    return markers;
}

std::string PageHtml(int height) {
    std::string html = vistrel::bench::TextHeavyHtml(kWidth, height);
    std::string markers = "<title>Bench page " + std::to_string(height) + "</title>";
    html.replace(html.find("<style>"), 0, markers);
    markers.clear();
    for (const Marker& m : Markers(height)) {
        char style[160];
        std::snprintf(style, sizeof style,
                      "<div style=\"position:absolute;z-index:9;left:%dpx;top:%dpx;width:%dpx;"
                      "height:%dpx;background:#%06X\"></div>",
                      m.x, m.y, kSide, kSide, m.rgb);
        markers += style;
    }
    html.replace(html.rfind("</body>"), 0, markers);
    return html;
}

int Check(const char* file, int height) {
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(file, &error);
    if (picture == nullptr) {
        std::printf("undecodable: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    const int width = gdk_pixbuf_get_width(picture);
    const int rows = gdk_pixbuf_get_height(picture);
    int wrong = 0;
    if (width != kWidth || rows != height) {
        std::printf("size %d x %d instead of %d x %d\n", width, rows, kWidth, height);
        wrong = 1;
    } else {
        const int channels = gdk_pixbuf_get_n_channels(picture);
        const int stride = gdk_pixbuf_get_rowstride(picture);
        const guchar* pixels = gdk_pixbuf_read_pixels(picture);
        for (const Marker& m : Markers(height)) {
            // Inside the square, clear of its edges.
            for (int dy : {4, kSide / 2, kSide - 5}) {
                for (int dx : {4, kSide / 2, kSide - 5}) {
                    const guchar* p = pixels + static_cast<std::size_t>(m.y + dy) * stride +
                                      static_cast<std::size_t>(m.x + dx) * channels;
                    const int want[] = {static_cast<int>(m.rgb >> 16),
                                        static_cast<int>((m.rgb >> 8) & 0xFF),
                                        static_cast<int>(m.rgb & 0xFF)};
                    for (int c = 0; c < 3; ++c) {
                        if (std::abs(p[c] - want[c]) > 8) {
                            if (wrong < 3) {
                                std::printf("marker #%06X at (%d, %d): %02X%02X%02X\n", m.rgb,
                                            m.x + dx, m.y + dy, p[0], p[1], p[2]);
                            }
                            ++wrong;
                            break;
                        }
                    }
                }
            }
        }
    }
    g_object_unref(picture);
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "page" && argc == 3) {
        std::fputs(PageHtml(std::atoi(argv[2])).c_str(), stdout);
        return 0;
    }
    if (mode == "check" && argc == 4) return Check(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s page HEIGHT | check FILE HEIGHT\n", argv[0]);
    return 2;
}
