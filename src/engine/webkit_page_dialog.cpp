/*
 * Holds the dialog shown latest under a number from a counter that Shown and Dismiss both raise,
 * so the notice of an answer counts just while its number is current.
 */
#include "engine/webkit_page_dialog.h"

#include <webkit/webkit.h>

#include <utility>

namespace vistrel {

void PageDialog::Unref::operator()(WebKitScriptDialog* dialog) const {
    webkit_script_dialog_unref(dialog);
}

unsigned PageDialog::Shown(Handle dialog, std::string question) {
    dialog_ = std::move(dialog);
    question_ = std::move(question);
    return ++shown_;
}

bool PageDialog::Answered(unsigned number) {
    if (number != shown_) return false;
    dialog_.reset();
    return true;
}

PageDialog::Handle PageDialog::Dismiss() {
    // If dialog 1 is dismissed, the counter goes to 2 and Answered(1) returns false.
    ++shown_;
    return std::move(dialog_);
}

DrawOutcome PageDialog::AskingFailure() const {
    if (question_.empty()) return DrawFailed(DrawFailure::kPageAsking);
    constexpr glong kShown = 80;
    std::string question = question_;
    // Counted in characters, not bytes, so the cut splits none: 80 stay whole, 81 become 80 and
    // three dots.
    if (g_utf8_strlen(question.c_str(), -1) > kShown) {
        const char* end = g_utf8_offset_to_pointer(question.c_str(), kShown);
        question = std::string(question.c_str(), end) + "...";
    }
    return DrawFailed(DrawFailure::kPageAsking, "The page asks: \"" + question + "\"");
}

}  // namespace vistrel
