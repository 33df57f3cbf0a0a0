#pragma once

// A web process that ended by itself, and our own page that stands in for the page it showed:
// the address it showed and why it stopped, whether our page waits to be shown (not while an
// operation waits on the view) or is shown, and the address the user gave last, which loads the
// page that stopped again. The rules only, with no engine in them.

#include <optional>
#include <string>

namespace vistrel {

class StoppedPage {
public:
    // The web process that showed `uri` ended by itself, for `reason`; our page is due.
    void Ended(std::string uri, std::string reason);
    // The user gave `address`: the page that stopped, to load again when it is the address
    // given last and our page stands (or is due to stand) for that page; else none.
    std::optional<std::string> Navigated(const std::string& address);
    // A load of another page starts: the page that stopped is no longer ours to show.
    void Forget();
    // Our page is to be loaded now: whether there is a page it stands for.
    bool Show();
    // The engine starts a load: whether it is that of our page (which then is shown).
    bool LoadStarted();

    // Our page waits for the operation under way to end.
    bool Due() const { return due_; }
    // Our page is in the view.
    bool Showing() const { return showing_; }
    // Our page is in the view, or is to be.
    bool StandsIn() const { return showing_ || due_; }
    const std::optional<std::string>& Uri() const { return uri_; }
    const std::string& Reason() const { return reason_; }

private:
    std::optional<std::string> uri_;
    std::string reason_;
    bool loading_ = false;  // the load asked for is that of our page
    bool showing_ = false;
    bool due_ = false;
    std::string last_address_;
};

}  // namespace vistrel
