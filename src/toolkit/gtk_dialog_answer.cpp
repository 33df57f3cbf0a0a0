/*
 * Turns a dialog's signals into the result of a co_await. Suspending connects the handlers, the
 * first answer is stored and queues an idle callback, and that callback disconnects the handlers
 * and resumes the coroutine, which then reads the stored answer.
 */
#include "toolkit/gtk_dialog_answer.h"

#include <gtkmm/enums.h>

#include <utility>

namespace vistrel {

DialogAnswer::~DialogAnswer() { Stop(); }

void DialogAnswer::await_suspend(std::coroutine_handle<> awaiting) {
    awaiting_ = awaiting;
    response_ = dialog_.signal_response().connect([this](int response) { Answered(response); });
    close_request_ = dialog_.signal_close_request().connect(
        [this] {
            Answered(static_cast<int>(Gtk::ResponseType::CLOSE));
            return true;
        },
        false);
}

int DialogAnswer::await_resume() noexcept {
    Stop();
    return answer_;
}

void DialogAnswer::Answered(int response) {
    // The first answer counts; the dialog may be answered again before the coroutine resumes.
    if (idle_ != 0) return;
    answer_ = response;
    idle_ = g_idle_add(&DialogAnswer::Resume, this);
}

gboolean DialogAnswer::Resume(gpointer data) {
    auto& self = *static_cast<DialogAnswer*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so Stop must not remove it as well.
    self.idle_ = 0;
    self.Stop();
    // The resumed coroutine may destroy this object, so nothing here touches self afterwards.
    std::exchange(self.awaiting_, {}).resume();
    return G_SOURCE_REMOVE;
}

void DialogAnswer::Stop() noexcept {
    response_.disconnect();
    close_request_.disconnect();
    if (idle_ != 0) g_source_remove(std::exchange(idle_, 0));
}

}  // namespace vistrel
