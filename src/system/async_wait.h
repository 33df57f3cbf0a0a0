#pragma once

// Awaitables over GLib's main loop for coroutines (base/task.h): a pause, an event that state
// owners notify, the answer of one GIO-style asynchronous call, and work on a thread of its own.
// Each is bounded where it can wait for ever, and each takes back its timer and callback when
// the coroutine awaiting it is destroyed, so a late answer resumes nothing.
//
// Resumptions come from the main loop's own dispatch, never from inside the code that caused
// them: a coroutine woken by an event resumes after the handler that notified it has returned.

#include <gio/gio.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/glib_holders.h"
#include "base/task.h"

namespace vistrel {

using MainLoopClock = std::chrono::steady_clock;

// Resumes the awaiting coroutine after `limit` (at once, from the next dispatch, for 0).
class Delay {
public:
    explicit Delay(std::chrono::milliseconds limit) : limit_(limit) {}
    Delay(const Delay&) = delete;
    Delay& operator=(const Delay&) = delete;
    ~Delay();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() noexcept {}

private:
    static gboolean Fire(gpointer data);
    std::chrono::milliseconds limit_;
    std::coroutine_handle<> awaiting_;
    guint source_ = 0;
};

// Something that changes, for coroutines to wait on: its owner calls Notify() after each change,
// and every listener looks again at what it waits for.
class Event {
public:
    // Told of each change, from the main loop's dispatch after Notify().
    class Listener {
    public:
        virtual void Changed() = 0;

    protected:
        virtual ~Listener() = default;
    };

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event();

    // Tells every listener, from the next dispatch of the main loop.
    void Notify();
    void Listen(Listener& listener);
    void Forget(Listener& listener) noexcept;

    class Waiter;
    // Resumes the awaiting coroutine at the next change, or once `deadline` passes; gives true
    // for a change.
    Waiter Next(MainLoopClock::time_point deadline);

private:
    static gboolean Dispatch(gpointer data);
    std::vector<Listener*> listeners_;
    guint idle_ = 0;
    // Cleared when this event is destroyed, so a dispatch under way stops telling.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Event::Waiter : private Event::Listener {
public:
    Waiter(Event& event, MainLoopClock::time_point deadline) : event_(event), deadline_(deadline) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter() override;
    bool await_ready() const noexcept { return MainLoopClock::now() >= deadline_; }
    void await_suspend(std::coroutine_handle<> awaiting);
    bool await_resume() noexcept;

private:
    void Changed() override;
    static gboolean Expire(gpointer data);
    void Stop() noexcept;
    Event& event_;
    MainLoopClock::time_point deadline_;
    std::coroutine_handle<> awaiting_;
    guint timer_ = 0;
    bool listening_ = false;
    bool changed_ = false;
};

// Waits until `ready` holds, looking again after each Notify() of `changed`, or until `deadline`;
// gives whether `ready` holds. `ready` is looked at first.
Task<bool> WaitUntil(Event& changed, std::function<bool()> ready,
                     MainLoopClock::time_point deadline);
inline Task<bool> WaitUntil(Event& changed, std::function<bool()> ready,
                            std::chrono::milliseconds limit) {
    return WaitUntil(changed, std::move(ready), MainLoopClock::now() + limit);
}

// The answer of one GIO-style asynchronous call, awaited at most `limit`, and earlier given up
// when `abandon` (where given) holds at a Notify() of `changed`. The call is cancelled when it
// was not answered in time, or when the coroutine awaiting it is destroyed; a late answer is
// still finished (its result freed) and then dropped. Gives the result, or none.
//
//     auto texture = co_await EngineAnswer<TexturePtr>(
//         [&](GCancellable* c, GAsyncReadyCallback ready, gpointer data) {
//             webkit_web_view_get_snapshot(view, ..., c, ready, data);
//         },
//         &FinishSnapshot, limit);
template <typename Result>
class EngineAnswer : private Event::Listener {
public:
    using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;
    using Finish = Result (*)(GObject* source, GAsyncResult* result);

    EngineAnswer(Start start, Finish finish, std::chrono::milliseconds limit,
                 Event* changed = nullptr, std::function<bool()> abandon = {})
        : shared_(std::make_shared<Shared>()),
          start_(std::move(start)),
          limit_(limit),
          changed_(changed),
          abandon_(std::move(abandon)) {
        shared_->finish = finish;
    }
    EngineAnswer(const EngineAnswer&) = delete;
    EngineAnswer& operator=(const EngineAnswer&) = delete;
    ~EngineAnswer() override {
        Stop();
        shared_->awaiting = {};
        if (!shared_->answered) g_cancellable_cancel(shared_->cancellable.get());
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        shared_->awaiting = awaiting;
        shared_->owner = this;
        start_(shared_->cancellable.get(), &EngineAnswer::Ready,
               std::make_unique<std::shared_ptr<Shared>>(shared_).release());
        timer_ = g_timeout_add(static_cast<guint>(limit_.count()), &EngineAnswer::Expire, this);
        if (changed_ != nullptr && abandon_) WatchAbandon();
    }
    std::optional<Result> await_resume() {
        Stop();
        if (!shared_->answered) {
            g_cancellable_cancel(shared_->cancellable.get());
            return std::nullopt;
        }
        return std::move(shared_->result);
    }

private:
    struct Shared {
        Finish finish = nullptr;
        GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
        std::coroutine_handle<> awaiting;
        EngineAnswer* owner = nullptr;
        bool answered = false;
        Result result{};
    };

    static void Ready(GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Shared>> share(
            static_cast<std::shared_ptr<Shared>*>(data));
        Shared& shared = **share;
        Result value = shared.finish(source, result);
        if (!shared.awaiting) return;  // given up: the value is dropped here
        shared.answered = true;
        shared.result = std::move(value);
        std::exchange(shared.awaiting, {}).resume();
    }
    static gboolean Expire(gpointer data) {
        auto& self = *static_cast<EngineAnswer*>(data);
        self.timer_ = 0;
        self.GiveUp();
        return G_SOURCE_REMOVE;
    }
    void GiveUp() {
        if (!shared_->awaiting) return;
        std::exchange(shared_->awaiting, {}).resume();
    }
    void WatchAbandon() {
        if (abandon_()) {
            // Given up before it was asked: the answer's wait ends at the first dispatch.
            if (timer_ != 0) g_source_remove(timer_);
            timer_ = g_timeout_add(0, &EngineAnswer::Expire, this);
            return;
        }
        changed_->Listen(*this);
        listening_ = true;
    }
    void Changed() override {
        if (abandon_()) GiveUp();
    }
    void Stop() noexcept {
        if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
        if (listening_) changed_->Forget(*this);
        listening_ = false;
    }

    std::shared_ptr<Shared> shared_;
    Start start_;
    std::chrono::milliseconds limit_;
    Event* changed_;
    std::function<bool()> abandon_;
    guint timer_ = 0;
    bool listening_ = false;
};

// Runs `work` on a thread of its own and resumes the awaiting coroutine on the main loop once it
// has ended, rethrowing what it threw. Without a thread to be had, `work` runs in place. A
// coroutine destroyed meanwhile waits for the thread to end: `work` may use what it owns.
class OnThread {
public:
    explicit OnThread(std::function<void()> work);
    OnThread(const OnThread&) = delete;
    OnThread& operator=(const OnThread&) = delete;
    ~OnThread();
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting);
    void await_resume();

private:
    struct Shared;
    std::function<void()> work_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vistrel
