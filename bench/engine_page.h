/*
 * Builds repeatable HTML pages, has WebKitGTK draw them and hands the pixels over as a Surface.
 * EnginePage is the way in: it returns the cached pixels when their file has the right size, and
 * otherwise generates the HTML, passes it to DrawHtmlWithEngine, checks the size of the drawing
 * and stores it. The drawing goes through a temporary file, a window of its own and two waits on
 * the main loop, first for the load and then for the snapshot. The cache name holds only the page
 * kind and size, so after a change to the HTML the old files must be deleted before the change
 * shows.
 */
#pragma once

// Pictures of a text-heavy web page drawn by the real engine (WebKitGTK), for the encoder
// benchmarks. Drawing a tall page takes seconds, so each picture is kept in /tmp after the
// first run. Needs a display: run under xvfb-run.

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/surface.h"
#include "main_loop.h"

namespace vistrel::bench {

// Deterministic HTML: navigation, headings, paragraphs with links and inline code, code
// blocks, tables and a sidebar, cut to exactly `height` pixels.
inline std::string TextHeavyHtml(int width, int height) {
    static const char* kWords[] = {
        "the",     "capture", "page",    "browser",  "engine", "layout",  "render",  "of",
        "and",     "picture", "file",    "width",    "height", "scroll",  "a",       "document",
        "element", "style",   "font",    "text",     "to",     "network", "request", "response",
        "header",  "cache",   "in",      "image",    "pixel",  "colour",  "table",   "row",
        "column",  "is",      "with",    "function", "return", "value",   "string",  "number",
        "for",     "event",   "handler", "window",   "button", "folder",  "title",   "name",
        "on",      "quality", "encoder", "stream",   "buffer", "memory",  "speed",   "that"};
    // Taken from the array, so words can be added without touching the generator, though this
    // changes which words are picked throughout the page.
    constexpr unsigned kWordCount = sizeof(kWords) / sizeof(kWords[0]);
    // The fixed seed makes each call produce the same sequence, which is what lets a cached
    // picture stand for a fresh drawing.
    unsigned state = 12345;
    auto word = [&] {
        // A linear congruential step; unsigned overflow wraps, as intended. The upper 16 bits are
        // used because the low bits of such a generator repeat after short periods. From 12345 the
        // state becomes 3554416254, its upper half is 54236, and 54236 % 56 = 28 picks "pixel",
        // the first navigation link.
        state = state * 1103515245u + 12345u;
        return std::string(kWords[(state >> 16) % kWordCount]);
    };
    auto sentence = [&](int words) {
        std::string s;
        for (int i = 0; i < words; ++i) {
            state = state * 1103515245u + 12345u;
            // Of the 23 kinds, one each gives a link, inline code and bold text; the other twenty
            // give a plain word.
            const unsigned kind = (state >> 16) % 23;
            if (kind == 0) {
                s += "<a href=\"#\">" + word() + " " + word() + "</a>";
            } else if (kind == 1) {
                s += "<code>" + word() + "()</code>";
            } else if (kind == 2) {
                s += "<b>" + word() + "</b>";
            } else {
                s += word();
            }
            s += i + 1 < words ? " " : ". ";
        }
        return s;
    };

    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
        "html,body{margin:0;background:#fff;color:#222;font:16px/1.5 'DejaVu Sans',sans-serif}"
        "#page{width:" +
        std::to_string(width) + "px;height:" + std::to_string(height) +
        "px;overflow:hidden;display:flex;flex-direction:column}"
        "nav{background:#24292f;color:#eee;padding:10px 20px;font-weight:bold}"
        "nav a{color:#9cf;margin-right:18px}"
        "#cols{display:flex;gap:24px;padding:0 24px}"
        "main{flex:1}aside{width:280px;font-size:13px;color:#555}"
        "aside li{margin:4px 0}a{color:#0645ad}"
        "h2{font-size:22px;border-bottom:1px solid #ddd;margin:28px 0 8px}"
        "code{background:#f3f3f3;padding:1px 4px;font-family:'DejaVu Sans Mono',monospace}"
        "pre{background:#f6f8fa;border:1px solid #e1e4e8;padding:10px;font:13px/1.4 "
        "'DejaVu Sans Mono',monospace;color:#24292f}"
        "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #ccc;padding:3px "
        "8px;font-size:14px}th{background:#eef}.tag{display:inline-block;background:#e6f0ff;"
        "color:#036;border-radius:3px;padding:0 6px;margin-right:4px;font-size:12px}"
        "</style></head><body><div id=\"page\"><nav>";
    for (int i = 0; i < 8; ++i) html += "<a href=\"#\">" + word() + "</a>";
    html += "</nav><div id=\"cols\"><main>";
    // At height 16,000 this makes 266 + 10 = 276 blocks.
    const int blocks = height / 60 + 10;  // more than fits: the page cuts the rest
    for (int b = 0; b < blocks; ++b) {
        // Blocks repeat in cycles of nine: a heading, a code block at 4, a table at 7 and six
        // paragraphs.
        switch (b % 9) {
            case 0:
                html += "<h2>" + sentence(5) + "</h2>";
                break;
            case 4:
                html += "<pre>";
                for (int l = 0; l < 5; ++l) {
                    html += "  " + word() + "_" + word() + "(" + word() + ", " +
                            std::to_string(b * 7 + l) + ");\n";
                }
                html += "</pre>";
                break;
            case 7:
                html += "<table><tr><th>" + word() + "</th><th>" + word() + "</th><th>" + word() +
                        "</th></tr>";
                for (int r = 0; r < 3; ++r) {
                    html += "<tr><td>" + word() + "</td><td>" + std::to_string(b * 31 + r) +
                            "</td><td>" + sentence(3) + "</td></tr>";
                }
                html += "</table>";
                break;
            default:
                // The first sentence varies from 40 to 69 words with the block number: block 32
                // gets 42 words, then 20 more.
                html += "<p><span class=\"tag\">" + word() + "</span>" + sentence(40 + b % 30) +
                        sentence(20) + "</p>";
        }
    }
    html += "</main><aside><ul>";
    for (int i = 0; i < height / 25; ++i) html += "<li><a href=\"#\">" + sentence(4) + "</a></li>";
    html += "</ul></aside></div></div></body></html>";
    return html;
}

// WebKit also reports a load as finished when it ended in an error, so the flag means "over", not
// "succeeded". It points into the caller's frame, so the handler must be disconnected before that
// frame ends.
inline void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
}

// The engine's drawing, or its words for why there is none.
struct EngineDrawing {
    GObjectPtr<GdkTexture> texture;
    std::string error;
};

// Has the shape PendingAnswer expects of a finish function. The message is copied into the result
// before error_owner frees the GError.
inline EngineDrawing FinishSnapshot(GObject* view, GAsyncResult* result) {
    GError* error = nullptr;
    GdkTexture* texture =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const GErrorPtr error_owner(error);
    return EngineDrawing{GObjectPtr<GdkTexture>(texture), error != nullptr ? error->message : ""};
}

// Draws a whole HTML document in a view `width` pixels wide.
inline Surface DrawHtmlWithEngine(const std::string& html, int width) {
    // GTK is started once per process, however many pages are drawn. The flag is set only after
    // success, so a call that found no display leaves the next one free to try again.
    static bool started = false;
    if (!started) {
        // Zero leaves a renderer chosen by the environment or the program in place.
        setenv("GSK_RENDERER", "cairo", 0);
        setenv("GTK_A11Y", "none", 0);
        if (!gtk_init_check()) throw std::runtime_error("no display: run under xvfb-run");
        started = true;
    }
    const std::string html_path = "/tmp/vistrel-bench-page-" + std::to_string(getpid()) + ".html";
    std::ofstream(html_path) << html;

    GtkWidget* window = gtk_window_new();
    // Only the width matters for the layout of the page; the snapshot below covers the full
    // document, so 900 px of window is enough.
    gtk_window_set_default_size(GTK_WINDOW(window), width, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    bool loaded = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &loaded);
    const GCharPtr uri(g_filename_to_uri(html_path.c_str(), nullptr, nullptr));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.get());
    if (!RunUntil([&] { return loaded; }, std::chrono::seconds(60))) {
        throw std::runtime_error("the page did not load");
    }
    // Finds the handler by the address it was given. Without this, a later load event would write
    // to a variable that is gone.
    g_signal_handlers_disconnect_by_data(view, &loaded);
    using PendingDrawing = PendingAnswer<EngineDrawing>;
    // Shared with the callback, which may still arrive after the wait below has given up.
    auto pending = std::make_shared<PendingDrawing>(&FinishSnapshot);
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, pending->cancellable.get(),
                                 &PendingDrawing::Ready, PendingDrawing::Share(pending));
    if (!AwaitAnswer(pending, std::chrono::seconds(120)) || !pending->result.texture) {
        throw std::runtime_error("the engine drew nothing: " + pending->result.error);
    }
    GdkTexture* texture = pending->result.texture.get();
    // Sized by what the engine delivered, not by what was asked; EnginePage compares the two.
    Surface surface(gdk_texture_get_width(texture), gdk_texture_get_height(texture));
    // Writes four bytes per pixel in Cairo's ARGB32 layout, row by row at the surface's stride.
    gdk_texture_download(texture, surface.Data(), surface.Stride());
    // The pixels are copied by now, so the texture can go before the window; `texture` must not be
    // used after this.
    pending->result.texture.reset();
    gtk_window_destroy(GTK_WINDOW(window));
    std::filesystem::remove(html_path);
    return surface;
}

// Bands of CSS gradients, canvases painted with grainy photograph-like pictures, and short
// paragraphs: the hard case for PNG filters, cut to exactly `height` pixels.
inline std::string PhotoHeavyHtml(int width, int height) {
    const std::string w = std::to_string(width);
    std::string html = "<!DOCTYPE html><html><body style=\"margin:0\"><div style=\"width:" + w +
                       "px;height:" + std::to_string(height) +
                       "px;overflow:hidden;font:16px/1.4 'DejaVu Sans',sans-serif\">";
    static const char* kColours[] = {"#3a7bd5", "#ff9966", "#00d2ff", "#ff5e62", "#8e44ad"};
    // A band counts as 420 px: 120 of gradient, 180 of canvas and the rest for text. Height 16,000
    // gives 39 bands, the last starting at 15,960, and the outer box cuts the excess.
    for (int i = 0; i * 420 < height; ++i) {
        // The two colours are two places apart in a list of five, so they always differ: band 4
        // runs from #8e44ad to #ff9966.
        html += "<div style=\"height:120px;background:linear-gradient(135deg," +
                std::string(kColours[i % 5]) + "," + kColours[(i + 2) % 5] + ")\"></div>";
        html += "<canvas width=\"" + w + "\" height=\"180\"></canvas><p>";
        for (int k = 0; k < 50; ++k) html += "photograph caption and words of the story ";
        html += "</p>";
    }
    // The script follows the canvases, so they exist when it runs, and it runs before the load
    // finishes, so the snapshot finds them painted. Its own seeded generator replaces Math.random,
    // which would change the picture each time. Waves plus up to 20 of noise keep red within 28 to
    // 248, green within 20 to 200 and blue within 90 to 170, so nothing is clipped.
    html +=
        "</div><script>let s=1;function r(){s=(s*1103515245+12345)&0x7fffffff;"
        "return s/0x7fffffff;}for(const c of document.querySelectorAll('canvas')){"
        "const g=c.getContext('2d');const d=g.createImageData(c.width,c.height);"
        "const a=r()*6,b=r()*6;for(let y=0;y<c.height;y++)for(let x=0;x<c.width;x++){"
        "const i=(y*c.width+x)*4;const v=Math.sin(x/37+a)*Math.cos(y/23+b);"
        "d.data[i]=128+100*v+r()*20;d.data[i+1]=100+80*Math.sin(x/91+y/53)+r()*20;"
        "d.data[i+2]=90+60*v*v+r()*20;d.data[i+3]=255;}g.putImageData(d,0,0);}"
        "</script></body></html>";
    return html;
}

// EnginePage treats whatever is not kTextHeavy as the photo page, so a new kind needs its own case
// in both the cache name and the choice of HTML.
enum class PageKind { kTextHeavy, kPhotoHeavy };

// The engine's drawing of the page, from the cache in /tmp when it is there.
inline Surface EnginePage(PageKind kind, int width, int height) {
    const std::string cache = std::string("/tmp/vistrel-bench-") +
                              (kind == PageKind::kTextHeavy ? "text" : "photo") + "-page-" +
                              std::to_string(width) + "x" + std::to_string(height) + ".bgra";
    std::error_code ignored;
    // A missing file gives the largest possible value, which matches no picture, and a partly
    // written one is too short. The cast comes first so that the product is computed in 64 bits;
    // 1200 x 16,000 needs 76,800,000 bytes.
    if (std::filesystem::file_size(cache, ignored) ==
        static_cast<std::uintmax_t>(width) * height * 4) {
        Surface surface(width, height);
        std::ifstream in(cache, std::ios::binary);
        in.read(reinterpret_cast<char*>(surface.Data()),
                static_cast<std::streamsize>(surface.SizeBytes()));
        // A short read leaves the stream failed, and the page is then drawn afresh.
        if (in) return surface;
    }
    Surface drawn = DrawHtmlWithEngine(
        kind == PageKind::kTextHeavy ? TextHeavyHtml(width, height) : PhotoHeavyHtml(width, height),
        width);
    // Checked before writing, so a picture of the wrong size never enters the cache.
    if (drawn.Width() != width || drawn.Height() != height) {
        throw std::runtime_error("the engine drew " + std::to_string(drawn.Width()) + " x " +
                                 std::to_string(drawn.Height()) + " instead of " +
                                 std::to_string(width) + " x " + std::to_string(height));
    }
    // Opening truncates an old file. If the cache cannot be written the picture is still returned,
    // and the next run draws it again.
    std::ofstream out(cache, std::ios::binary);
    out.write(reinterpret_cast<const char*>(drawn.Data()),
              static_cast<std::streamsize>(drawn.SizeBytes()));
    return drawn;
}

}  // namespace vistrel::bench
