#pragma once

// The dialog the engine shows in the view for the page (an alert, a confirm, a prompt), until
// it is answered: the engine's dialog, what it asks, and the number of the latest one, which the
// notice of an answer must match (a dialog taken away gets no say in the next one's state).

#include <memory>
#include <string>

#include "browsing/draw_outcome.h"

// Declared as WebKit's header declares it, so this header needs none of WebKit's.
typedef struct _WebKitScriptDialog WebKitScriptDialog;  // NOLINT(bugprone-reserved-identifier)

namespace vistrel {

class PageDialog {
public:
    struct Unref {
        void operator()(WebKitScriptDialog* dialog) const;
    };
    using Handle = std::unique_ptr<WebKitScriptDialog, Unref>;

    // A dialog asking `question` is shown: its number, which the notice of its answer gives.
    unsigned Shown(Handle dialog, std::string question);
    // The notice that dialog `number` has gone: whether it was the one shown latest, which is
    // then no more.
    bool Answered(unsigned number);
    // The user has moved on from the dialog: taken away to be dismissed (none when there is
    // none), the notice of its answer then of no dialog.
    Handle Dismiss();
    // The web process ended, its dialog with it.
    void Gone() { dialog_.reset(); }

    // The page waits for the answer to its question.
    bool Open() const { return dialog_ != nullptr; }
    // The drawing's failure while the page asks, its question beneath (a long one cut: the user
    // sees the whole in the view).
    DrawOutcome AskingFailure() const;

private:
    Handle dialog_;
    std::string question_;
    unsigned shown_ = 0;
};

}  // namespace vistrel
