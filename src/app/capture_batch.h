#pragma once

#include <chrono>
#include <cstdio>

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

// How long one page may take before the batch ends it as overdue: the sum of its own bounds
// (load, deferred content, drawing and writing) and of the waits and scripts the options add.
std::chrono::seconds BatchPageBound(const CaptureOptions& options);

}  // namespace vistrel
