#pragma once

#include <glib.h>
#include <gtkmm/dialog.h>
#include <sigc++/connection.h>

#include <coroutine>

namespace vistrel {

// Resumes the awaiting coroutine once `dialog` has been answered: one of its buttons, Escape, or
// its own close button, which then leaves the dialog to its owner instead of destroying it.
// Gives the response. The coroutine resumes from the main loop's next dispatch, never inside the
// dialog's signal, so it may destroy the dialog; destroyed first, it takes back its handlers.
class DialogAnswer {
public:
    explicit DialogAnswer(Gtk::Dialog& dialog) : dialog_(dialog) {}
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;
    ~DialogAnswer();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    int await_resume() noexcept;

private:
    void Answered(int response);
    static gboolean Resume(gpointer data);
    void Stop() noexcept;

    Gtk::Dialog& dialog_;
    std::coroutine_handle<> awaiting_;
    sigc::connection response_;
    sigc::connection close_request_;
    guint idle_ = 0;
    int answer_ = 0;
};

}  // namespace vistrel
