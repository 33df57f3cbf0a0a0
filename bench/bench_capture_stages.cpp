// The whole snapshot command on local pages of 1200 x 3,000 to 440,000 pixels and an article,
// from the click to the closed file, beside the engine's own drawing, split into its stages,
// with the UI process's peak memory a pixel. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_capture_stages
//       [BMP] [JPG] [PNG] [--heights=3000,16000,70000,150000,440000] [--settle=MS]
//       [--no-article]
// The first click on a page comes MS milliseconds (default 1000) after it has loaded, as a
// reader's comes once the page is on screen; --settle=0 clicks at once.
// Each run works in a folder of its own under $TMPDIR, removed at its end.
#include <gtkmm/application.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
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

// A folder of this run's own, removed with everything in it at the end: runs side by side
// never touch each other's files.
class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "vistrel-bench-stages-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the benchmark: " +
                                     std::string(std::strerror(errno)));
        }
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

struct Options {
    std::chrono::milliseconds settle{1000};
    std::vector<std::string> types;
    std::vector<int> heights;
    bool article = true;
};

std::vector<int> ParseHeights(const std::string& list) {
    std::vector<int> heights;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) heights.push_back(std::stoi(list.substr(start, comma - start)));
        start = comma + 1;
    }
    return heights;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--heights=", 0) == 0) {
            options.heights = ParseHeights(argument.substr(10));
        } else if (argument.rfind("--settle=", 0) == 0) {
            options.settle = std::chrono::milliseconds(std::stoi(argument.substr(9)));
        } else if (argument == "--no-article") {
            options.article = false;
        } else if (argument == "BMP" || argument == "JPG" || argument == "PNG") {
            options.types.push_back(argument);
        } else {
            throw std::runtime_error(
                "usage: bench_capture_stages [BMP] [JPG] [PNG] "
                "[--heights=3000,16000,...] [--settle=MS] [--no-article]");
        }
    }
    if (options.types.empty()) options.types = {"BMP", "JPG", "PNG"};
    if (options.heights.empty()) options.heights = {3000, 16000, 70000, 150000, 440000};
    return options;
}

int TypeIndex(const std::string& type) { return type == "BMP" ? 0 : type == "JPG" ? 1 : 2; }

// libjpeg refuses sides above this.
constexpr int kJpegSideLimit = 65500;

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    setenv("GSK_RENDERER", "cairo", 1);
    const WorkFolder work;
    fs::create_directories(work.Path() / "out");
    setenv("HOME", work.Path().c_str(), 1);

    std::vector<Page> pages;
    for (int height : options.heights) {
        pages.push_back(
            {"text-" + std::to_string(height), vistrel::bench::TextHeavyHtml(1200, height)});
    }
    if (options.article) pages.push_back({"article", ArticleHtml()});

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

        // click: the whole command, from the click to the window given back; to file: from the
        // click to the closed file; drawing: the engine's own drawing (snapshot call to answer);
        // ratio: to file / drawing; script: the page script before it; fixed: to file less the
        // drawing, the pixels' way out and the writing; B/px: the UI process's resident
        // peak beyond its size just before the click, a drawn pixel; route: how the pixels
        // reached the encoders.
        std::printf("%-12s %4s %12s %8s %8s %8s %6s %8s %8s %8s %8s %8s %8s %7s %9s %s\n", "page",
                    "type", "size", "click", "to file", "drawing", "ratio", "deferred", "layout",
                    "script", "pixels", "writing", "fixed", "B/px", "idle MiB", "route");
        bool first = true;
        for (const auto& page : pages) {
            const fs::path file = work.Path() / (page.name + ".html");
            std::ofstream(file) << page.html;
            completions = 0;
            form.TxtURL.SetText(file.string());
            form.NavCmd.Click();
            if (!RunUntil([&] { return completions > 0 && !webkit_web_view_is_loading(view); },
                          std::chrono::seconds(300))) {
                std::fprintf(stderr, "%s did not load\n", page.name.c_str());
                continue;
            }
            RunUntil([] { return false; }, options.settle);
            for (const auto& type : options.types) {
                if (type == "JPG" && page.name.rfind("text-", 0) == 0 &&
                    std::stoi(page.name.substr(5)) > kJpegSideLimit) {
                    continue;
                }
                form.TxtFolder.SetText((work.Path() / "out").string());
                form.CboFileType.SetListIndex(TypeIndex(type));
                // The last picture's memory goes back beside the window; idle means without it.
                form.WaitForPictureRelease();
                const std::int64_t idle = vistrel::bench::StatusBytes("VmRSS");
                vistrel::bench::PeakMemory peak;
                const auto start = std::chrono::steady_clock::now();
                form.CmndSnapShot.Click();
                RunUntil([&] { return !form.SnapshotUnderWay(); }, std::chrono::seconds(600));
                const auto total = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start);
                const auto& t = form.LastSnapshotTimings();
                const auto& d = window->browser().LastDrawStages();
                const double pixels = static_cast<double>(d.drawn_width) * d.drawn_height;
                const auto to_file =
                    std::chrono::duration_cast<std::chrono::microseconds>(t.file_closed - start);
                const auto fixed = to_file - d.snapshot - d.download - t.writing;
                const std::string size = form.BWidth.Text() + "x" + form.BHeight.Text();
                std::size_t files = 0;
                for (const auto& entry : fs::directory_iterator(work.Path() / "out")) {
                    ++files;
                    fs::remove(entry);
                }
                std::printf(
                    "%-12s %4s %12s %8.3f %8.3f %8.3f %6.2f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f "
                    "%7.2f %9.0f %s%s%s\n",
                    page.name.c_str(), type.c_str(), size.c_str(), Seconds(total), Seconds(to_file),
                    Seconds(d.snapshot), Seconds(to_file) / Seconds(d.snapshot),
                    Seconds(t.deferred_content), Seconds(d.layout_wait), Seconds(d.page_script),
                    Seconds(d.download), Seconds(t.writing), Seconds(fixed),
                    static_cast<double>(peak.ResidentRiseBytes()) / pixels,
                    static_cast<double>(idle) / (1 << 20), vistrel::TextureRouteName(d.route),
                    first ? "  (first in its web process)" : "", files == 1 ? "" : "  NO FILE");
                std::fflush(stdout);
                first = false;
            }
        }
        app->remove_window(*window);
        window.reset();
    });
    char* no_arguments[] = {argv[0], nullptr};
    return app->run(1, no_arguments);
}
