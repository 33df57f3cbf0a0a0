#pragma once

#include <string>

namespace vistrel {

// Why the browser made no drawing.
enum class DrawFailure {
    kNone,           // drawn
    kBusy,           // another drawing of this view is under way
    kEmptyView,      // the view has no width or height
    kTooLarge,       // the engine cannot draw 2 GiB or more
    kNoDocument,     // nothing loaded, or the web process is gone
    kLayoutTimeout,  // the page never took the view's size
    kEngineFailed,   // the engine refused, failed or died
    kWrongSize,      // the drawing does not match the view
    kOutOfMemory,    // no room to take the drawing over
    kNotResponding,  // the page's own scripts keep the engine busy
    kPageAsking,     // the page waits for an answer to its dialog
};

// How a drawing ended: drawn, or why not in words for the user, with the engine's own words
// beneath when it gave any.
struct DrawOutcome {
    DrawFailure failure = DrawFailure::kNone;
    std::string description;  // empty when drawn
    std::string cause;        // the engine's error, when it reported one
    // Drawn, but the page undid the growth of the element its content scrolls in (it put its
    // own styles back, or drew the element anew), also when grown again: drawn as it stands, the
    // surface of the size the engine drew.
    bool growth_undone = false;

    bool Drawn() const { return failure == DrawFailure::kNone; }
};

// The outcome of a drawing that failed for `failure`, described.
DrawOutcome DrawFailed(DrawFailure failure, std::string cause = {});

}  // namespace vistrel
