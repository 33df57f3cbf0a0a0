// Vistrel: captures a whole web page into one picture file. This is the whole program, which
// the small `vistrel` (client/) becomes for everything it does not hand to a running Vistrel.
#include <cstdio>
#include <cstdlib>

#include "app/capture_batch.h"
#include "app/capture_service.h"
#include "app/command_line.h"
#include "app/window_application.h"

namespace {

// `--capture` and `--service`. A capture that a running Vistrel could take was offered to it
// already, by the `vistrel` that started this process.
int RunCapture(const vistrel::CommandLine& command, char** argv) {
    vistrel::PrepareCaptureProcess();
    if (command.mode == vistrel::CommandLine::Mode::kService) {
        return vistrel::RunCaptureService(argv[0]);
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
        return RunCapture(*command, argv);
    }
    // The windows: in the Vistrel already running in the desktop session, when there is one.
    return vistrel::RunWindows(argv[0], command->window_addresses, command->bus_activated);
}
