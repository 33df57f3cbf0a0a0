#pragma once

// How the load of the latest navigation stands, as the engine's news of it tells: whether a
// document is committed, whether it has loaded, why it failed, and whether the status text holds
// words that the load's "Done" must not replace. The rules only, with no engine in them.

#include <optional>
#include <string>

namespace vistrel {

class PageLoad {
public:
    // A navigation of ours starts: nothing of it has loaded or failed yet.
    void Start();
    // The engine starts loading a document; `stands_in` when it is our own page for one whose
    // web process stopped, which keeps the status text that says so.
    void Started(bool stands_in);
    // The document is committed; a refused address (`refusal`) keeps its words as the status.
    void Committed(std::optional<std::string> refusal = std::nullopt);
    // The web process ended, and its document with it: whether there was one.
    bool DocumentGone();
    // The load gave way to another one, which has a document of its own to report.
    void GaveWay() { gave_way_ = true; }
    // The engine failed the load for `why`; its error page follows unless it keeps the
    // document as it was (a download), and the error stays the status text either way.
    void Failed(std::string why, bool error_page_follows);
    // The navigation failed on our own account (the engine did not start, the page was
    // abandoned or stopped).
    void Fail(std::string why) { failure_ = std::move(why); }
    // The status text tells of something else the page did; no "Done" replaces it.
    void KeepStatus() { keeps_status_ = true; }
    // The engine finished a load; `stands_in` as for Started. Whether it was the document of
    // the latest navigation (or the error page in its place) that loaded.
    bool Finished(bool stands_in);

    bool HasCommitted() const { return committed_; }
    bool Loaded() const { return loaded_; }
    // The status text is to keep what it says (no "Opening page", no "Done").
    bool KeepsStatus() const { return keeps_status_; }
    const std::optional<std::string>& Failure() const { return failure_; }

private:
    bool committed_ = false;           // a document has been committed in the current process
    bool gave_way_ = false;            // the current load gave way to another one
    bool error_page_follows_ = false;  // the current load failed; the engine's error page comes
    bool keeps_status_ = false;
    bool loaded_ = false;
    std::optional<std::string> failure_;
};

}  // namespace vistrel
