/*
 * Decides by comparing whole address strings: own_ holds the spellings of our pending navigation,
 * frames_ the addresses let through once each, and Allows consults both while the page is held.
 */
#include "engine/webkit_page_navigations.h"

#include <algorithm>
#include <string_view>

namespace vistrel {

namespace {

constexpr std::string_view kBlankPage = "about:blank";

}  // namespace

void PageNavigations::Hold(bool hold) {
    held_ = hold;
    if (!hold) frames_.clear();
}

void PageNavigations::AlsoSpelled(const std::string& uri) {
    // With no navigation of ours pending nothing is added, or Allows would take the address for
    // ours.
    if (!own_.empty() && std::find(own_.begin(), own_.end(), uri) == own_.end()) {
        own_.push_back(uri);
    }
}

bool PageNavigations::Allows(Kind kind, const std::string& target, bool redirect) {
    if (!held_ || kind == Kind::kOther) return true;
    if (kind == Kind::kNewWindow) return false;
    if (!own_.empty() && (redirect || std::find(own_.begin(), own_.end(), target) != own_.end())) {
        return true;
    }
    const auto frame = std::find(frames_.begin(), frames_.end(), target);
    if (frame == frames_.end()) return false;
    // One entry goes per load, so an address allowed twice may load twice.
    frames_.erase(frame);
    return true;
}

std::optional<std::string> PageNavigations::RefusedFor(const std::string& committed) const {
    if (own_.empty() || committed != kBlankPage) return std::nullopt;
    if (std::find(own_.begin(), own_.end(), kBlankPage) != own_.end()) return std::nullopt;
    // The first entry is the address as given, since AlsoSpelled appends behind it.
    return own_.front();
}

}  // namespace vistrel
