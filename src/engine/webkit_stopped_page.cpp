#include "engine/webkit_stopped_page.h"

#include <utility>

namespace vistrel {

void StoppedPage::Ended(std::string uri, std::string reason) {
    uri_ = std::move(uri);
    reason_ = std::move(reason);
    due_ = true;
}

std::optional<std::string> StoppedPage::Navigated(const std::string& address) {
    // That page again, wherever its links had taken it.
    const bool again = uri_ && StandsIn() && address == last_address_;
    // Replaced only after the comparison, or every address would look repeated.
    last_address_ = address;
    if (!again) return std::nullopt;
    return uri_;
}

void StoppedPage::Forget() {
    due_ = false;
    uri_.reset();
}

bool StoppedPage::Show() {
    due_ = false;
    if (!uri_) return false;
    loading_ = true;
    return true;
}

bool StoppedPage::LoadStarted() {
    // The mark serves one load, so the next one clears showing_.
    showing_ = std::exchange(loading_, false);
    return showing_;
}

}  // namespace vistrel
