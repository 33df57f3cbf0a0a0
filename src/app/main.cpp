// Vistrel: captures a whole web page into one picture file.
#include <gtkmm/application.h>

#include <cstdlib>
#include <memory>

#include "app/main_window.h"
#include "base/app_error.h"
#include "base/log.h"
#include "platform/resources.h"

int main(int, char** argv) {
    // GTK's GL renderer aborts on a view taller than 32,767 pixels, which every long capture
    // needs; the cairo renderer draws them right.
    setenv("GSK_RENDERER", "cairo", 1);

    auto app = Gtk::Application::create(vistrel::kAppId, Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<vistrel::MainWindow> window;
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
            window->ReportError(error);
            status = EXIT_FAILURE;
            app->remove_window(*window);
        }
    });

    // The program takes no command-line arguments.
    char* no_arguments[] = {argv[0], nullptr};
    const int run_status = app->run(1, no_arguments);
    window.reset();
    return status != EXIT_SUCCESS ? status : run_status;
}
