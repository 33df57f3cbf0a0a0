// Stages of drawing a tall page with the real engine: waiting until the page has the view's new
// size, the engine's drawing, and taking its pixels over; for the view made page-sized
// (DrawView) and for the whole document beyond a window-sized view (DrawDocument), and the
// deferred-content walk. Needs a display: xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/...
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "base/surface.h"
#include "engine/webkit_browser.h"
#include "main_loop.h"
#include "toolkit/gtk_layout.h"

namespace {

using Clock = std::chrono::steady_clock;

using vistrel::bench::RunTask;
using vistrel::bench::RunUntil;

// Text in columns, cut to exactly `height` pixels.
std::string ArticleHtml(int height) {
    // The fixed height with hidden overflow makes the document as tall as asked, whatever the
    // fonts measure, so it matches the 1200 x `height` surface the benchmarks draw into.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Article</title><style>"
        "html,body{margin:0;background:#fff;font:16px/1.5 'DejaVu Sans',sans-serif;color:#222}"
        "#page{height:" +
        std::to_string(height) +
        "px;overflow:hidden;padding:0 40px}"
        "h2{border-bottom:1px solid #ccc}a{color:#0645ad}</style></head><body><div id=\"page\">";
    const std::string paragraph =
        "<p>The capture draws the whole page in one drawing, <a href=\"#\">beyond the visible "
        "area</a>, and writes it as one picture named after the page title. Layout, fonts and "
        "images come from the engine; the picture is what a reader sees, top to bottom.</p>";
    // One paragraph for each 120 px, running on 200 px past the end: a height of 16,000 gives 135
    // paragraphs, and the box cuts what sticks out.
    for (int y = 0; y < height + 200; y += 120) {
        // Every tenth round opens a section: at y = 2400, y / 120 is 20, so the heading reads
        // "Section 2".
        html += (y / 120) % 10 == 0 ? "<h2>Section " + std::to_string(y / 1200) + "</h2>" : "";
        html += paragraph;
    }
    return html + "</div></body></html>";
}

// One window with one view serves all the benchmarks, so each has to leave the view visible and
// 800 px high for the next. Members are destroyed in reverse order: the layout and the window go
// before the browser whose widget was placed in them.
struct Harness {
    Harness() {
        window.set_default_size(1200, 800);
        window.set_child(layout);
        layout.Place(
            browser.Widget(), browser,
            vistrel::AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
        browser.Move(0, 0, 1200, 800);
        window.present();
        // Presenting only asks for the window; mapping happens while the main loop runs, so the
        // loop is dispatched here until the widget is mapped.
        RunUntil([this] { return browser.Widget().get_mapped(); }, std::chrono::seconds(10));
    }
    // The layout is the first member to be destroyed, so the window must let go of it while both
    // still exist.
    ~Harness() { window.unset_child(); }

    void Load(const std::string& html) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("vistrel-bench-" + std::to_string(getpid()) + ".html");
        // The unnamed stream closes at the end of this statement, so the whole text is in the file
        // before the engine opens it.
        std::ofstream(path) << html;
        int completions = 0;
        // Connected before navigating, so that a completion cannot slip by. The handler writes to
        // a local variable and must be disconnected before this method returns.
        auto connection = browser.signal_document_complete.connect([&] { ++completions; });
        browser.Navigate(path.string());
        RunUntil([&] { return completions > 0; }, std::chrono::seconds(30));
        connection.disconnect();
        std::filesystem::remove(path);
    }

    vistrel::WebKitBrowser browser;
    Gtk::Window window;
    vistrel::AbsoluteLayout layout;
};

// Made once GTK has started, gone before the program ends.
std::unique_ptr<Harness> g_harness;

// Usable only between the make_unique and the reset in main, which enclose the benchmark run.
Harness& TheHarness() { return *g_harness; }

void ReportStages(benchmark::State& state, const vistrel::WebKitBrowser::DrawStages& total,
                  int height) {
    const double n = static_cast<double>(state.iterations());
    state.counters["layout_wait_ms"] = static_cast<double>(total.layout_wait.count()) / 1e3 / n;
    state.counters["snapshot_ms"] = static_cast<double>(total.snapshot.count()) / 1e3 / n;
    state.counters["download_ms"] = static_cast<double>(total.download.count()) / 1e3 / n;
    // The totals are in microseconds. A total of 57,600 over 3 drawings at height 16,000 is 19.2
    // ms each, and over 1200 x 16,000 pixels that makes 1 ns per pixel.
    state.counters["download_ns_per_px"] =
        static_cast<double>(total.download.count()) * 1e3 / n / (1200.0 * height);
}

void AddStages(vistrel::WebKitBrowser::DrawStages& total,
               const vistrel::WebKitBrowser::DrawStages& one) {
    total.layout_wait += one.layout_wait;
    total.snapshot += one.snapshot;
    total.download += one.download;
}

// The view made page-sized, hidden, then drawn.
void BM_DrawView(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    Harness& h = TheHarness();
    h.Load(ArticleHtml(height));
    // Made once, ahead of the loop, so neither its allocation nor the page load enters the times.
    vistrel::Surface into(1200, height);
    vistrel::WebKitBrowser::DrawStages total;
    for (auto _ : state) {
        // The clock starts before the resize, because waiting for the page to take the new size is
        // one of the stages measured.
        const auto start = Clock::now();
        h.browser.SetHeight(static_cast<float>(height));
        h.browser.SetVisible(false);
        if (!RunTask(h.browser.DrawView(into)).Drawn()) state.SkipWithError("drawing failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        AddStages(total, h.browser.LastDrawStages());
        // Back to window size after the time is taken, so that the next round has to resize the
        // page again.
        h.browser.SetHeight(800);
        h.browser.SetVisible(true);
        // The condition never holds, so this dispatches the main loop for the full 300 ms and the
        // shrinking is handled outside the measured time.
        RunUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    ReportStages(state, total, height);
}

// The whole document beyond the window-sized view.
void BM_DrawDocument(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    Harness& h = TheHarness();
    h.Load(ArticleHtml(height));
    vistrel::Surface into(1200, height);
    vistrel::WebKitBrowser::DrawStages total;
    for (auto _ : state) {
        // Only the surface has the page's height here; the view stays at 800 px, so there is no
        // resize to time or to undo.
        const auto start = Clock::now();
        h.browser.SetVisible(false);
        if (!RunTask(h.browser.DrawDocument(into)).Drawn()) state.SkipWithError("drawing failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        AddStages(total, h.browser.LastDrawStages());
        h.browser.SetVisible(true);
    }
    ReportStages(state, total, height);
}

// The walk through a page with nothing deferred: what the wait costs at least.
void BM_LoadDeferredContent(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    Harness& h = TheHarness();
    h.Load(ArticleHtml(height));
    for (auto _ : state) {
        const auto start = Clock::now();
        h.browser.SetVisible(false);
        RunTask(h.browser.LoadDeferredContent(std::chrono::seconds(10)));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        h.browser.SetVisible(true);
    }
}

// A fixed iteration count keeps the library from repeating such slow drawings to fill its minimum
// time. The taller page exceeds the limit that main avoids with the Cairo renderer.
BENCHMARK(BM_DrawView)
    ->Arg(16000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDocument)
    ->Arg(16000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeferredContent)
    ->Arg(16000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // GTK's GL renderer aborts on views taller than 32,767 px.
    setenv("GSK_RENDERER", "cairo", 1);
    // Zero keeps a value the user has set, unlike the renderer above, which is forced. Both must
    // be set before GTK starts and reads them.
    setenv("GTK_A11Y", "none", 0);
    benchmark::Initialize(&argc, argv);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    g_harness = std::make_unique<Harness>();
    benchmark::RunSpecifiedBenchmarks();
    // Destroys the widgets here rather than during static destruction, after main has returned.
    g_harness.reset();
    benchmark::Shutdown();
    return 0;
}
