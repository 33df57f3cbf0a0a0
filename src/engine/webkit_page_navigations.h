#pragma once

// Which navigations the engine may make while the page's own are held: the rules only, with no
// engine in them, so that they can be tested without one.

#include <optional>
#include <string>
#include <vector>

namespace vistrel {

class PageNavigations {
public:
    // What the engine asks whether it may do.
    enum class Kind { kNavigation, kNewWindow, kOther };

    // While held, the page's own navigations and new windows are refused (see Allows).
    void Hold(bool hold);
    bool Held() const { return held_; }

    // Our own navigation to `uri` starts (its address as given); the engine may spell it
    // otherwise, which AlsoSpelled adds.
    void Start(const std::string& uri) { own_ = {uri}; }
    void AlsoSpelled(const std::string& uri);
    // Our navigation's document has been committed: what comes next is the page's own.
    void Committed() { own_.clear(); }
    // Our navigation is under way (asked for, not yet committed); the address it was given.
    bool OwnPending() const { return !own_.empty(); }
    const std::string& OwnAddress() const { return own_.front(); }

    // A lazy frame made eager may load `uri` once, until the frames are forgotten.
    void AllowFrame(const std::string& uri) { frames_.push_back(uri); }
    void ForgetFrames() { frames_.clear(); }

    // Whether the engine may go to `target`: anything while not held; else our own navigation
    // and the server's redirects of it, and each allowed frame once.
    bool Allows(Kind kind, const std::string& target, bool redirect);

    // In place of an address it refuses (a port browsers keep away from) the engine commits a
    // blank page and reports no failure: the address our navigation was given when `committed`
    // is such a blank page that it did not ask for.
    std::optional<std::string> RefusedFor(const std::string& committed) const;

private:
    bool held_ = false;
    // Our own latest navigation's address (as given and as the engine spells it), until it
    // commits; and the lazy frames made eager.
    std::vector<std::string> own_;
    std::vector<std::string> frames_;
};

}  // namespace vistrel
