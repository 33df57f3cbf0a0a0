#pragma once

// The health of a view's web process as the engine's news and our scripts' answers tell it:
// whether the engine has answered at all, whether the process answers, how often it has died,
// and whether it is gone. The rules only, with no engine in them.

#include <chrono>

namespace vistrel {

class WebProcessHealth {
public:
    // How long a page known not to answer is given to show it has come back before an operation
    // gives up on it; a script given less that goes unanswered says nothing of the page.
    static constexpr std::chrono::milliseconds kProbeLimit{500};

    // The engine has answered a navigation of this view (its web process runs, or has ended).
    bool EngineAnswered() const { return engine_answered_; }
    void EngineAnswers() { engine_answered_ = true; }

    // How many web processes of the view have ended: a wait that began under another count
    // belongs to a process that is gone.
    unsigned Deaths() const { return deaths_; }
    // The web process ended and no load has started a new one.
    bool Gone() const { return gone_; }
    // One of our scripts went unanswered in its time while the process lived: the page's own
    // scripts keep it busy. Cleared by the next answer and by a new document.
    bool NotResponding() const { return not_responding_; }

    // A load starts, in a web process that runs.
    void LoadStarted() { gone_ = false; }
    // A new document, whose scripts have not kept anything busy yet.
    void DocumentCommitted() { not_responding_ = false; }
    // The engine calls the process unresponsive.
    void Unresponsive() { not_responding_ = true; }
    // We are about to end the process ourselves, and Ended follows.
    void Ending(bool ending) { ending_ = ending; }
    // The process ended; true when it was on our own account. An end not on our own account is
    // the engine's word, which tells that it has started.
    bool Ended();
    // Takes the answer (or none) of a script given `limit` that began at death count `deaths`
    // as news of the page; a question the page shows keeps it from counting as stuck. Returns
    // whether NotResponding() changed.
    bool NoteScript(bool answered, unsigned deaths, std::chrono::milliseconds limit,
                    bool page_asking);

private:
    bool engine_answered_ = false;
    bool gone_ = false;
    bool not_responding_ = false;
    bool ending_ = false;
    unsigned deaths_ = 0;
};

}  // namespace vistrel
