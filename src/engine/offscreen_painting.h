#pragma once

namespace vistrel {

// For a process that shows nothing of its pages, called before GTK and the browser engine
// start: the engine paints the views' frames without compositing and GTK draws without OpenGL.
// Setting GL up took most of GTK's start and of the first view's (about 85 and 50 ms with
// Mesa's software GL), and a fresh web process's first composited frame about 0.1 s more. The
// engine paints its drawings of pages in software either way. The engine's processes inherit
// the choice. The engine's warning that GTK has no OpenGL, which this asked for, is not logged.
void PaintWithoutOpenGl();

}  // namespace vistrel
