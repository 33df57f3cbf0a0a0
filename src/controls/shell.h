#pragma once

#include <string>

namespace vistrel {

class AppError;

enum class MessageIcon { kNone, kInformation };

// The program-wide mouse pointer: the default one, or the one that says the program is busy.
enum class MousePointer { kDefault, kBusy };

// What the window's handlers need of the toolkit beyond their controls: the client area's size,
// message boxes, the busy pointer, showing the window and the report of an error that leaves a
// handler. The GTK layer implements it; tests record what is asked of it.
class Shell {
public:
    virtual ~Shell() = default;

    virtual float ScaleWidth() const = 0;
    virtual float ScaleHeight() const = 0;

    // A modal message with an OK button, titled with the program's title; returns when the user
    // has closed it.
    virtual void MessageBox(const std::string& text, MessageIcon icon) = 0;

    virtual void SetMousePointer(MousePointer pointer) = 0;

    // Shows the window, modeless.
    virtual void Show() = 0;

    // The default report of an error that has left an event handler: its number, description
    // and cause in a message box titled with the program's title.
    virtual void ReportError(const AppError& error) = 0;
};

inline constexpr const char* kProgramTitle = "Vistrel";

}  // namespace vistrel
