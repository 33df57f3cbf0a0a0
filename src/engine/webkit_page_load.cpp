#include "engine/webkit_page_load.h"

#include <utility>

namespace vistrel {

void PageLoad::Start() {
    failure_.reset();
    loaded_ = false;
}

void PageLoad::Started(bool stands_in) {
    // After a failure this is the engine's error page, which keeps the error as the status.
    keeps_status_ = error_page_follows_ || stands_in;
    error_page_follows_ = false;
    gave_way_ = false;
}

void PageLoad::Committed(std::optional<std::string> refusal) {
    committed_ = true;
    if (!refusal) return;
    failure_ = std::move(refusal);
    keeps_status_ = true;
}

bool PageLoad::DocumentGone() { return std::exchange(committed_, false); }

void PageLoad::Failed(std::string why, bool error_page_follows) {
    failure_ = std::move(why);
    error_page_follows_ = error_page_follows;
    keeps_status_ = !error_page_follows;
}

bool PageLoad::Finished(bool stands_in) {
    // A load that gave way has no document of its own to report; a failed one is reported
    // when its error page has loaded; our own page stands in for a document, there is none.
    if (gave_way_ || error_page_follows_ || stands_in) return false;
    loaded_ = true;
    return true;
}

}  // namespace vistrel
