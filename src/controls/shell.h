#pragma once

#include <functional>
#include <string>

#include "base/app_error.h"
#include "base/task.h"

namespace vistrel {

class Control;

enum class MessageIcon { kNone, kInformation };

// A desktop notification that a picture was saved, with ways to open it and its folder.
struct SavedNotice {
    std::string title;
    std::string body;
    std::string picture;  // the picture's path
    std::string folder;   // the folder it is in
};

// The program-wide mouse pointer: the default one, or the one that says the program is busy.
enum class MousePointer { kDefault, kBusy };

// What the window's handlers need of the toolkit beyond their controls: the client area's size,
// message boxes, the busy pointer, showing the window, the report of an error that leaves a
// handler and the notice of a saved picture. The GTK layer implements it; tests record what is
// asked of it. What waits for the user or for other work is a coroutine that completes once that
// has ended; destroying the coroutine that awaits it takes the box away or, for work on a thread,
// waits for that work to end.
class Shell {
public:
    virtual ~Shell() = default;

    virtual float ScaleWidth() const = 0;
    virtual float ScaleHeight() const = 0;

    // A message with an OK button, titled with the program's title; completes when the user has
    // closed it. The window's controls take no input meanwhile.
    virtual Task<void> MessageBox(std::string text, MessageIcon icon) = 0;

    virtual void SetMousePointer(MousePointer pointer) = 0;

    // Shows the window, modeless.
    virtual void Show() = 0;

    // The default report of an error that has left an event handler: its number, description
    // and cause in a message box titled with the program's title; completes when it is closed.
    virtual Task<void> ReportError(AppError error) = 0;

    // Tells the desktop a picture was saved; does nothing where no notification service runs.
    virtual void NotifySaved(const SavedNotice& notice) = 0;

    // Closes the window as its close button does (a snapshot under way ends first).
    virtual void CloseWindow() = 0;

    // Puts the keyboard focus in `control`.
    virtual void SetFocus(const Control& control) = 0;

    // Offers the desktop's folder chooser, opened at `start`, and returns at once; `chosen` is
    // called later with the folder the user picked, and not at all when the chooser is
    // cancelled.
    virtual void ChooseFolder(const std::string& start,
                              std::function<void(const std::string& chosen)> chosen) = 0;

    // Runs `work` while the window goes on repainting and answering (closing included, which
    // waits for it); completes when `work` has ended and passes on what it threw. `work` must
    // leave the window and its controls alone.
    virtual Task<void> RunWhileWindowAnswers(std::function<void()> work) = 0;
};

inline constexpr const char* kProgramTitle = "Vistrel";

}  // namespace vistrel
