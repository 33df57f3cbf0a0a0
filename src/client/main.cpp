// vistrel: the command users start. A capture that a Vistrel already running in the desktop
// session may take is handed to it; everything else is the whole program's, which this process
// becomes. Only GLib and GIO are loaded here: the toolkit and the engine cost more to load than
// a handed-over capture takes.
#include <glib.h>

#include "app/command_line.h"
#include "capture/capture_place.h"
#include "client/capture_handover.h"
#include "client/full_program.h"

int main(int argc, char** argv) {
    // Standard output is for the pictures' lines only; GLib would log its debug lines there.
    g_log_writer_default_set_use_stderr(TRUE);
    // Nothing is read before a service is found (the whole program reads standard input and the
    // files again), and a command line that must be captured here goes straight on.
    if (vistrel::MayCaptureElsewhere(argc, argv)) {
        if (const auto bus = vistrel::CaptureServiceConnection()) {
            int status = vistrel::kExitAllCaptured;
            const auto command = vistrel::ParseCommandLine(argc, argv, status);
            if (!command) return status;
            if (command->mode == vistrel::CommandLine::Mode::kCapture &&
                !vistrel::CapturesHere(*command)) {
                if (const auto handed = vistrel::HandCaptureOver(bus.get(), argc, argv)) {
                    return *handed;
                }
            }
        }
    }
    return vistrel::RunFullProgram(argv);
}
