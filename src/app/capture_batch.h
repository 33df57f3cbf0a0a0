#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

#include "app/warm_views.h"
#include "base/task.h"
#include "capture/capture_options.h"

namespace vistrel {

// `vistrel --capture`: captures each address with the window's snapshot (its naming rules,
// limits, refusals and never-replace publishing) and returns the exit status: 0 when every
// address gave a picture, 1 when some did not. Prints "address<TAB>path<TAB>width x height" on
// `out` for each picture written and "vistrel: address: reason" on `err` for each address that
// gave none.
//
// The pages are loaded and drawn by `options.jobs` browser views at once in one window that
// shows nothing on the desktop: a 2 x 2 pixel, undecorated toplevel drawn all but transparent.
// The engine lays out and draws only for a view it draws on screen (a view in a window that is
// never mapped gets no animation frames, no scroll events and no intersection observers, so
// fade-ins, canvas drawings and scroll-loaded pictures would be missing); this window is mapped
// and drawn, and each view gets the rendering updates of the designed window.
int RunCaptureBatch(const CaptureOptions& options, std::FILE* out, std::FILE* err);

// What the process that starts a batch for another one calls to cut it short as a termination
// signal cuts a batch of the process's own short; set while the batch's views work.
struct BatchInterrupt {
    std::function<void()> cut_short;
    // Asked for before the views were at work (while the batch's cookies were being taken, say):
    // the batch is cut short as they start.
    bool asked = false;

    void CutShort() {
        asked = true;
        if (cut_short) cut_short();
    }
};

// The process-wide settings of a capturing process: GLib's messages on standard error, a closed
// pipe no end of the process, no OpenGL, no desktop services.
void PrepareCaptureProcess();

// A batch that a running Vistrel (GTK started, its main loop running) captures for another
// process, as RunCaptureBatch would in that process: relative paths from
// `options.working_folder`, the same lines on `out` and `err`, `status` the exit status once it
// completes. The batch never ends the process: a batch that stops ends its own pages with
// their failure lines. No --scale, --color-scheme or --output - here: those change the process.
// `err_is_terminal`: the caller's standard error is a terminal, which shows the progress line.
// `ready`: a session and web processes started ahead for it, or none.
Task<void> CaptureForCaller(const CaptureOptions& options, std::FILE* out, std::FILE* err,
                            bool err_is_terminal, BatchInterrupt& interrupt, ReadyViews ready,
                            int& status);

// How long one page may take before the batch ends it as overdue: the sum of its own bounds
// (load, deferred content, drawing and writing) and of the waits and scripts the options add.
std::chrono::seconds BatchPageBound(const CaptureOptions& options);

}  // namespace vistrel
