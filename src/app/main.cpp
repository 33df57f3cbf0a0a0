// Vistrel: captures a whole web page into one picture file.
#include <cstdio>
#include <cstdlib>

#include "app/capture_batch.h"
#include "app/command_line.h"
#include "app/window_application.h"

int main(int argc, char** argv) {
    // The command line is read before GTK starts: --help, --version and usage errors need no
    // display.
    int status = EXIT_SUCCESS;
    const auto command = vistrel::ParseCommandLine(argc, argv, status);
    if (!command) return status;

    // GTK's GL renderer aborts on a view taller than 32,767 pixels, which every long capture
    // needs; the cairo renderer draws them right.
    setenv("GSK_RENDERER", "cairo", 1);

    if (command->mode == vistrel::CommandLine::Mode::kCapture) {
        return vistrel::RunCaptureBatch(command->capture, stdout, stderr);
    }
    // The windows: in the Vistrel already running in the desktop session, when there is one.
    return vistrel::RunWindows(argv[0], command->window_addresses, command->bus_activated);
}
