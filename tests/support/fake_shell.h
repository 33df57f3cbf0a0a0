#pragma once

#include <functional>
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
    void RunWhileWindowAnswers(const std::function<void()>& work) override { work(); }

    void NotifySaved(const SavedNotice& notice) override { notices.push_back(notice); }
    void CloseWindow() override { ++closes; }
    void SetFocus(const Control& control) override { focus = &control; }
    void ChooseFolder(const std::string& start,
                      std::function<void(const std::string&)> chosen) override {
        chooser_start = start;
        chooser_answer = std::move(chosen);
    }

    // Answers the chooser that is open as the user would by picking `folder`.
    void PickFolder(const std::string& folder) {
        auto answer = std::move(chooser_answer);
        chooser_answer = nullptr;
        if (answer) answer(folder);
    }

    float scale_width = 798;
    float scale_height = 602;
    MousePointer pointer = MousePointer::kDefault;
    std::vector<MousePointer> pointers;
    std::vector<Message> messages;
    std::vector<std::pair<int, std::string>> errors;
    int shown = 0;
    std::vector<SavedNotice> notices;
    int closes = 0;
    const Control* focus = nullptr;
    // The open folder chooser's start and the way to answer it; empty while none is open.
    std::string chooser_start;
    std::function<void(const std::string&)> chooser_answer;
};

}  // namespace vistrel::testing
