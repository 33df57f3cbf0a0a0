/*
 * Pairs a drawing failure with a fixed sentence for the user and passes the engine's own error
 * text along unchanged, so one call yields a complete outcome.
 */
#include "browsing/draw_outcome.h"

#include <utility>

namespace vistrel {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// DrawFailure gains one.
std::string Describe(DrawFailure failure) {
    switch (failure) {
        case DrawFailure::kNone:
            // Empty text keeps the rule that a drawn outcome has no description.
            return {};
        case DrawFailure::kBusy:
            return "The browser was still busy drawing the page.";
        case DrawFailure::kEmptyView:
            return "The browser view has no width or no height to draw.";
        case DrawFailure::kTooLarge:
            return "The page is too large for the browser engine to draw: a drawing must stay "
                   "below 2 GiB (4 bytes a pixel).";
        case DrawFailure::kNoDocument:
            return "No page is loaded in the browser, or its web process has ended.";
        case DrawFailure::kLayoutTimeout:
            return "The page did not take the size of the browser view in time.";
        case DrawFailure::kEngineFailed:
            return "The browser engine refused or failed to draw the page, or its web process "
                   "died.";
        case DrawFailure::kWrongSize:
            return "The browser engine drew the page at another size than the view's.";
        case DrawFailure::kOutOfMemory:
            return "There is not enough memory to take over the browser engine's drawing.";
        case DrawFailure::kNotResponding:
            return "The page is not responding: its own scripts keep the browser engine busy. "
                   "Press Go to load it, or another address, again.";
        case DrawFailure::kPageAsking:
            return "The page is waiting for an answer to its question: answer it in the page, "
                   "then take the snapshot again.";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, since each
    // enumerator returns above.
    return "The browser engine could not draw the page.";
}

}  // namespace

DrawOutcome DrawFailed(DrawFailure failure, std::string cause) {
    // The braces follow DrawOutcome's field order; description and cause are both strings, so
    // swapping them would still compile.
    return DrawOutcome{failure, Describe(failure), std::move(cause)};
}

}  // namespace vistrel
