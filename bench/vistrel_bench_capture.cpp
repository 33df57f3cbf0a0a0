// vistrel-bench-capture URL FOLDER [TYPE]: starts the real window, loads the address, runs the
// snapshot command into FOLDER and ends with status 0 once the picture file is closed, so the
// whole job can be timed as one process beside other tools. TYPE is BMP, JPG or PNG (PNG when
// left out). A benchmark tool: the installed program takes no arguments.
#include <gtkmm/application.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/main_window.h"
#include "base/app_error.h"
#include "main_loop.h"

namespace {

namespace fs = std::filesystem;
using vistrel::bench::RunUntil;
using vistrel::bench::Seconds;

std::set<fs::path> Entries(const fs::path& folder) {
    std::set<fs::path> entries;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) entries.insert(entry.path());
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s URL FOLDER [BMP|JPG|PNG]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string folder = argv[2];
    const std::string type = argc == 4 ? argv[3] : "PNG";
    const int type_index = type == "BMP" ? 0 : type == "JPG" ? 1 : type == "PNG" ? 2 : -1;
    if (type_index < 0) {
        std::fprintf(stderr, "unknown picture type %s\n", type.c_str());
        return 2;
    }
    setenv("GSK_RENDERER", "cairo", 1);
    const auto process_start = std::chrono::steady_clock::now();

    auto app = Gtk::Application::create("org.vistrel.VistrelBenchCapture",
                                        Gio::Application::Flags::NON_UNIQUE);
    int status = EXIT_FAILURE;
    std::unique_ptr<vistrel::MainWindow> window;
    app->signal_activate().connect([&] {
        bool failed = false;
        window = std::make_unique<vistrel::MainWindow>(
            [&failed](const std::string& text, vistrel::MessageIcon) {
                std::fprintf(stderr, "message: %s\n", text.c_str());
                failed = true;
            });
        app->add_window(*window);
        try {
            vistrel::Form1& form = window->form();
            form.Form_Load();
            auto* view = WEBKIT_WEB_VIEW(window->browser().Widget().gobj());
            int completions = 0;
            window->browser().signal_document_complete.connect([&completions] { ++completions; });
            form.TxtURL.SetText(url);
            form.NavCmd.Click();
            const bool loaded =
                RunUntil([&] { return completions > 0 && !webkit_web_view_is_loading(view); },
                         std::chrono::seconds(120));
            if (!loaded) {
                std::fprintf(stderr, "the page did not load\n");
            } else {
                form.TxtFolder.SetText(folder);
                form.CboFileType.SetListIndex(type_index);
                const auto before = Entries(folder);
                const auto load_done = std::chrono::steady_clock::now();
                form.CmndSnapShot.Click();
                const auto captured = std::chrono::steady_clock::now();
                const auto after = Entries(folder);
                const auto& t = form.LastSnapshotTimings();
                const auto& d = window->browser().LastDrawStages();
                std::fprintf(stderr,
                             "load %.3f s, command %.3f s (deferred %.3f, layout %.3f, "
                             "drawing %.3f, pixels out %.3f, writing %.3f), size %s x %s\n",
                             std::chrono::duration<double>(load_done - process_start).count(),
                             std::chrono::duration<double>(captured - load_done).count(),
                             Seconds(t.deferred_content), Seconds(d.layout_wait),
                             Seconds(d.snapshot), Seconds(d.download), Seconds(t.writing),
                             form.BWidth.Text().c_str(), form.BHeight.Text().c_str());
                if (!failed && after.size() == before.size() + 1) status = EXIT_SUCCESS;
            }
        } catch (const vistrel::AppError& error) {
            std::fprintf(stderr, "error %d: %s\n", error.Number(), error.Description().c_str());
        }
        app->remove_window(*window);
    });
    char* no_arguments[] = {argv[0], nullptr};
    app->run(1, no_arguments);
    window.reset();
    return status;
}
