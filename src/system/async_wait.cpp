#include "system/async_wait.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace vistrel {

namespace {

guint MillisecondsUntil(MainLoopClock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - MainLoopClock::now()).count();
    return static_cast<guint>(std::clamp<long long>(left, 0, G_MAXUINT));
}

}  // namespace

Delay::~Delay() {
    if (source_ != 0) g_source_remove(source_);
}

void Delay::await_suspend(std::coroutine_handle<> awaiting) {
    awaiting_ = awaiting;
    source_ = g_timeout_add(static_cast<guint>(limit_.count()), &Delay::Fire, this);
}

gboolean Delay::Fire(gpointer data) {
    auto& self = *static_cast<Delay*>(data);
    self.source_ = 0;
    self.awaiting_.resume();
    return G_SOURCE_REMOVE;
}

Event::~Event() {
    *alive_ = false;
    if (idle_ != 0) g_source_remove(idle_);
}

void Event::Notify() {
    if (idle_ == 0) idle_ = g_idle_add(&Event::Dispatch, this);
}

void Event::Listen(Listener& listener) { listeners_.push_back(&listener); }

void Event::Forget(Listener& listener) noexcept { std::erase(listeners_, &listener); }

gboolean Event::Dispatch(gpointer data) {
    auto& self = *static_cast<Event*>(data);
    self.idle_ = 0;
    // A listener told may resume a coroutine that forgets other listeners, or ends this event's
    // owner: each is looked up again before it is told.
    const std::shared_ptr<bool> alive = self.alive_;
    const std::vector<Listener*> told = self.listeners_;
    for (Listener* listener : told) {
        if (!*alive) break;
        if (std::find(self.listeners_.begin(), self.listeners_.end(), listener) ==
            self.listeners_.end()) {
            continue;
        }
        listener->Changed();
    }
    return G_SOURCE_REMOVE;
}

Event::Waiter Event::Next(MainLoopClock::time_point deadline) { return Waiter(*this, deadline); }

Event::Waiter::~Waiter() { Stop(); }

void Event::Waiter::await_suspend(std::coroutine_handle<> awaiting) {
    awaiting_ = awaiting;
    event_.Listen(*this);
    listening_ = true;
    if (deadline_ != MainLoopClock::time_point::max()) {
        timer_ = g_timeout_add(MillisecondsUntil(deadline_), &Waiter::Expire, this);
    }
}

bool Event::Waiter::await_resume() noexcept {
    Stop();
    return changed_;
}

void Event::Waiter::Changed() {
    changed_ = true;
    Stop();
    awaiting_.resume();
}

gboolean Event::Waiter::Expire(gpointer data) {
    auto& self = *static_cast<Waiter*>(data);
    self.timer_ = 0;
    self.Stop();
    self.awaiting_.resume();
    return G_SOURCE_REMOVE;
}

void Event::Waiter::Stop() noexcept {
    if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
    if (listening_) event_.Forget(*this);
    listening_ = false;
}

Task<bool> WaitUntil(Event& changed, std::function<bool()> ready,
                     MainLoopClock::time_point deadline) {
    while (!ready()) {
        if (MainLoopClock::now() >= deadline) co_return false;
        co_await changed.Next(deadline);
    }
    co_return true;
}

struct OnThread::Shared {
    std::weak_ptr<Shared> self;
    std::thread worker;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::coroutine_handle<> awaiting;
};

OnThread::OnThread(std::function<void()> work)
    : work_(std::move(work)), shared_(std::make_shared<Shared>()) {
    shared_->self = shared_;
}

OnThread::~OnThread() {
    // The resumption may still be on its way: it finds no one to resume.
    shared_->awaiting = {};
    if (shared_->worker.joinable()) shared_->worker.join();
}

bool OnThread::await_suspend(std::coroutine_handle<> awaiting) {
    shared_->awaiting = awaiting;
    try {
        shared_->worker = std::thread([this, shared = shared_.get()] {
            try {
                work_();
            } catch (...) {
                shared->failure = std::current_exception();
            }
            shared->done.store(true, std::memory_order_release);
            // The main loop resumes the coroutine (never this thread, as an invoke could); the
            // state travels with the call, as the awaiting side may be gone by then.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    const std::unique_ptr<std::shared_ptr<Shared>> share(
                        static_cast<std::shared_ptr<Shared>*>(data));
                    Shared& state = **share;
                    if (state.awaiting) std::exchange(state.awaiting, {}).resume();
                    return G_SOURCE_REMOVE;
                },
                std::make_unique<std::shared_ptr<Shared>>(shared->self.lock()).release(), nullptr);
        });
    } catch (const std::system_error&) {
        shared_->awaiting = {};
        try {
            work_();
        } catch (...) {
            shared_->failure = std::current_exception();
        }
        return false;
    }
    return true;
}

void OnThread::await_resume() {
    if (shared_->worker.joinable()) shared_->worker.join();
    if (shared_->failure) std::rethrow_exception(shared_->failure);
}

}  // namespace vistrel
