#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/task.h"
#include "controls/shell.h"
#include "system/async_wait.h"

namespace vistrel::testing {

// Records what the window asks of the toolkit. Its message boxes are closed at once, or with
// `hold_boxes` only when the test answers them (the test then dispatches the main loop).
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
    Task<void> MessageBox(std::string text, MessageIcon icon) override {
        messages.push_back(Message{std::move(text), icon, pointer});
        if (!hold_boxes) co_return;
        const std::size_t box = ++boxes_shown;
        const Open open(boxes_open);
        std::function<bool()> answered = [this, box] { return boxes_answered >= box; };
        co_await WaitUntil(answered_, std::move(answered), MainLoopClock::time_point::max());
    }
    // Closes the oldest box still open, as its OK button does.
    void AnswerBox() {
        ++boxes_answered;
        answered_.Notify();
    }
    void SetMousePointer(MousePointer value) override {
        pointer = value;
        pointers.push_back(value);
    }
    void Show() override { ++shown; }
    Task<void> ReportError(AppError error) override {
        errors.emplace_back(error.Number(), error.Description());
        co_return;
    }
    Task<void> RunWhileWindowAnswers(std::function<void()> work) override {
        work();
        co_return;
    }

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

    bool hold_boxes = false;
    std::size_t boxes_shown = 0;
    std::size_t boxes_answered = 0;
    // Boxes shown and not yet closed, by an answer or with the coroutine awaiting them.
    int boxes_open = 0;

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

private:
    struct Open {
        explicit Open(int& count) : count_(count) { ++count_; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
        ~Open() { --count_; }
        int& count_;
    };
    Event answered_;
};

}  // namespace vistrel::testing
