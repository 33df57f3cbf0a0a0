// The whole snapshot command on local pages of 1200 x 3,000 to 150,000 pixels, from the click to
// the closed file, split into its stages, with the UI process's peak memory. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_capture_stages [BMP|JPG|PNG]
#include <gtkmm/application.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "engine_page.h"
#include "main_loop.h"
#include "memory_probe.h"

namespace {

namespace fs = std::filesystem;
using vistrel::bench::RunUntil;
using vistrel::bench::Seconds;

// An article page as people meet them: a 100vh hero, a fixed banner, lazy images, long text.
std::string ArticleHtml() {
    std::string html =
        "<!doctype html><html><head><title>Article</title><style>"
        "body{margin:0;font:16px/1.5 serif}.hero{height:100vh;background:#234}"
        ".banner{position:fixed;bottom:0;left:0;right:0;height:40px;background:#c33}"
        "article{width:760px;margin:0 auto}img{display:block;width:760px;height:300px}"
        "</style></head><body><div class=hero></div><div class=banner></div><article>";
    const std::string png =
        "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='760' "
        "height='300'%3E%3Crect width='760' height='300' fill='%23396'/%3E%3C/svg%3E";
    for (int i = 0; i < 120; ++i) {
        html += "<h2>Section " + std::to_string(i) + "</h2><p>";
        for (int w = 0; w < 180; ++w) html += "word" + std::to_string((w * 7 + i) % 97) + " ";
        html += "</p>";
        if (i % 10 == 5) html += "<img loading=lazy src=\"" + png + "\">";
    }
    return html + "</article></body></html>";
}

struct Page {
    std::string name;
    std::string html;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string type = argc > 1 ? argv[1] : "PNG";
    const int type_index = type == "BMP" ? 0 : type == "JPG" ? 1 : 2;
    setenv("GSK_RENDERER", "cairo", 1);
    const fs::path work = fs::temp_directory_path() / "vistrel-bench-stages";
    fs::remove_all(work);
    fs::create_directories(work / "out");
    setenv("HOME", work.c_str(), 1);

    std::vector<Page> pages;
    for (int height : {3000, 16000, 33000, 150000}) {
        pages.push_back(
            {"text-" + std::to_string(height), vistrel::bench::TextHeavyHtml(1200, height)});
    }
    pages.push_back({"article", ArticleHtml()});

    auto app = Gtk::Application::create("org.vistrel.VistrelBenchStages",
                                        Gio::Application::Flags::NON_UNIQUE);
    app->signal_activate().connect([&] {
        auto window = std::make_unique<vistrel::MainWindow>(
            [](const std::string& text, vistrel::MessageIcon) {
                std::fprintf(stderr, "message: %s\n", text.c_str());
            });
        app->add_window(*window);
        vistrel::Form1& form = window->form();
        form.Form_Load();
        auto* view = WEBKIT_WEB_VIEW(window->browser().Widget().gobj());
        int completions = 0;
        window->browser().signal_document_complete.connect([&completions] { ++completions; });

        std::printf("%-12s %9s %8s %8s %8s %8s %8s %8s %8s %8s %10s %6s %s\n", "page", "size",
                    "command", "deferred", "layout", "script", "drawing", "pixels", "writing",
                    "other", "peak MiB", "B/px", "route");
        for (const auto& page : pages) {
            const fs::path file = work / (page.name + ".html");
            std::ofstream(file) << page.html;
            completions = 0;
            form.TxtURL.SetText(file.string());
            form.NavCmd.Click();
            if (!RunUntil([&] { return completions > 0 && !webkit_web_view_is_loading(view); },
                          std::chrono::seconds(120))) {
                std::fprintf(stderr, "%s did not load\n", page.name.c_str());
                continue;
            }
            form.TxtFolder.SetText((work / "out").string());
            form.CboFileType.SetListIndex(type_index);
            vistrel::bench::PeakMemory peak;
            const auto start = std::chrono::steady_clock::now();
            form.CmndSnapShot.Click();
            const auto total = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            const auto& t = form.LastSnapshotTimings();
            const auto& d = window->browser().LastDrawStages();
            const auto other = total - t.deferred_content - t.drawing - t.writing;
            const std::string size = form.BWidth.Text() + "x" + form.BHeight.Text();
            const double rise = static_cast<double>(peak.ResidentRiseBytes());
            std::printf(
                "%-12s %9s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %10.0f %6.2f %s\n",
                page.name.c_str(), size.c_str(), Seconds(total), Seconds(t.deferred_content),
                Seconds(d.layout_wait), Seconds(d.page_script), Seconds(d.snapshot),
                Seconds(d.download), Seconds(t.writing), Seconds(other), rise / (1 << 20),
                rise / (static_cast<double>(d.drawn_width) * d.drawn_height),
                vistrel::TextureRouteName(d.route));
            std::fflush(stdout);
            for (const auto& entry : fs::directory_iterator(work / "out")) fs::remove(entry);
        }
        app->remove_window(*window);
        window.reset();
    });
    char* no_arguments[] = {argv[0], nullptr};
    return app->run(1, no_arguments);
}
