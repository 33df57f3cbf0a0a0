/*
 * Stands in for the toolkit without opening anything: calls return at once and leave their
 * arguments in public members, in call order, for a test to inspect. The current mouse pointer is
 * shared state, set by one call and copied into each message recorded later.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "controls/shell.h"

namespace vistrel::testing {

// Records what the window asks of the toolkit.
class FakeShell : public Shell {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
        // The pointer in force when the box was asked for, so a test can tell whether a busy
        // pointer was still set.
        MousePointer pointer_then;
    };

    float ScaleWidth() const override { return scale_width; }
    float ScaleHeight() const override { return scale_height; }
    void MessageBox(const std::string& text, MessageIcon icon) override {
        messages.push_back(Message{text, icon, pointer});
    }
    void SetMousePointer(MousePointer value) override {
        pointer = value;
        pointers.push_back(value);
    }
    void Show() override { ++shown; }
    void ReportError(const AppError& error) override {
        errors.emplace_back(error.Number(), error.Description());
    }
    // Runs the work before returning, so its effects are visible to the caller at once.
    void RunWhileWindowAnswers(const std::function<void()>& work) override { work(); }

    void NotifySaved(const SavedNotice& notice) override { notices.push_back(notice); }

    // Plain fields, so a test can resize the window between calls.
    float scale_width = 798;
    float scale_height = 602;
    MousePointer pointer = MousePointer::kDefault;
    std::vector<MousePointer> pointers;
    std::vector<Message> messages;
    std::vector<std::pair<int, std::string>> errors;
    int shown = 0;
    std::vector<SavedNotice> notices;
};

}  // namespace vistrel::testing
