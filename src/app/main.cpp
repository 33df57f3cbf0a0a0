// Vistrel: captures a whole web page into one picture file.
#include <gtkmm/application.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/capture_batch.h"
#include "app/capture_service.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "base/app_error.h"
#include "base/log.h"
#include "base/task.h"
#include "system/termination_signals.h"
#include "toolkit/resources.h"

namespace {

// The window, as designed: the program started without arguments.
int RunWindow(char* program) {
    auto app = Gtk::Application::create(vistrel::kAppId, Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<vistrel::MainWindow> window;
    // The report of a failed start-up, until it is answered.
    vistrel::Job start_failure;
    int status = EXIT_SUCCESS;

    app->signal_activate().connect([&] {
        vistrel::RegisterIcons();
        window = std::make_unique<vistrel::MainWindow>();
        app->add_window(*window);
        try {
            window->form().Form_Load();
        } catch (const vistrel::AppError& error) {
            // Without its folder and start page the program has nothing to show.
            vistrel::LogError(error, "ended start-up");
            status = EXIT_FAILURE;
            start_failure =
                vistrel::Job(window->ReportError(error),
                             [&](const std::exception_ptr&) { app->remove_window(*window); });
        }
    });

    // Log-out, a closed terminal and Ctrl+C end the program as closing its window does: a
    // snapshot under way finishes its picture first.
    const vistrel::TerminationSignals termination([&] {
        // A second signal may come after the window has closed, which destroys it.
        if (window && GTK_IS_WINDOW(window->gobj())) {
            window->close();
        } else {
            app->quit();
        }
    });

    // The window reads no command line of its own.
    char* no_arguments[] = {program, nullptr};
    const int run_status = app->run(1, no_arguments);
    start_failure.Cancel();
    window.reset();
    return status != EXIT_SUCCESS ? status : run_status;
}

// `--capture` and `--service`: a capture goes to a Vistrel that runs already where there is
// one, and is this process's own where there is none or the command line needs this process.
int RunCapture(const vistrel::CommandLine& command, int argc, char** argv) {
    vistrel::PrepareCaptureProcess();
    if (command.mode == vistrel::CommandLine::Mode::kService) {
        return vistrel::RunCaptureService(argv[0]);
    }
    if (!vistrel::CapturesHere(command)) {
        if (const auto status = vistrel::CaptureInRunningVistrel(argc, argv)) return *status;
    }
    return vistrel::RunCaptureBatch(command.capture, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before GTK starts: --help, --version and usage errors need no
    // display.
    int status = EXIT_SUCCESS;
    const auto command = vistrel::ParseCommandLine(argc, argv, status);
    if (!command) return status;

    // GTK's GL renderer aborts on a view taller than 32,767 pixels, which every long capture
    // needs; the cairo renderer draws them right.
    setenv("GSK_RENDERER", "cairo", 1);

    if (command->mode == vistrel::CommandLine::Mode::kCapture ||
        command->mode == vistrel::CommandLine::Mode::kService) {
        return RunCapture(*command, argc, argv);
    }
    return RunWindow(argv[0]);
}
