#pragma once

// Work that completes later, as C++20 coroutines: a Task<T> is a coroutine that returns T (or
// throws); another coroutine co_awaits it, and a Job starts one from ordinary code and owns it.
// Nothing here blocks or runs a loop: a coroutine suspends at an awaitable (a timer, an engine's
// answer, an event) and is resumed from the main loop when that completes.
//
// Cancelling is destroying: a Job destroyed while its task is suspended destroys the chain of
// coroutine frames, and each awaitable in flight takes back its timer or callback in its own
// destructor, so nothing resumes a frame that is gone.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vistrel {

template <typename T = void>
class Task;

namespace task_detail {

// Where a finished coroutine goes: to the coroutine that awaits it, or to its job's end.
struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::function<void()> on_detached_end;  // set by a Job for its root task
    std::exception_ptr failure;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            PromiseBase& promise = self.promise();
            if (promise.continuation) return promise.continuation;
            // The end may destroy the job, and with it this frame: nothing here is touched
            // after it.
            if (promise.on_detached_end) {
                auto end = std::move(promise.on_detached_end);
                end();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T Take() {
        if (failure) std::rethrow_exception(failure);
        // Every way out of a coroutine that gives T sets one of the two.
        if (!value) throw std::logic_error("a task ended without its value");
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void Take() {
        if (failure) std::rethrow_exception(failure);
    }
};

}  // namespace task_detail

// A coroutine that starts when it is awaited (or given to a Job) and gives its caller T.
template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return handle_.promise().Take(); }

    // For Job only.
    Handle Release() noexcept { return std::exchange(handle_, {}); }

private:
    void Reset() noexcept {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace task_detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace task_detail

// Runs a task from ordinary code: it starts at once and runs until its first suspension; when
// it ends, `on_end` gets what it threw (null when it returned). Destroying the job before then
// cancels the task: `on_end` is not called.
class Job {
public:
    using OnEnd = std::function<void(std::exception_ptr failure)>;

    Job() = default;
    Job(Task<void> task, OnEnd on_end) : state_(std::make_shared<State>()) {
        state_->handle = task.Release();
        state_->on_end = std::move(on_end);
        // The frame outlives neither this job nor its end: the end is told through a weak link.
        std::weak_ptr<State> weak = state_;
        state_->handle.promise().on_detached_end = [weak] {
            if (const auto state = weak.lock()) state->Finish();
        };
        state_->handle.resume();
    }
    Job(Job&&) noexcept = default;
    Job& operator=(Job&& other) noexcept {
        if (this != &other) {
            Cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() { Cancel(); }

    // Started and not yet ended.
    bool Running() const { return state_ && state_->handle && !state_->finished; }

    // Ends the task where it is suspended; `on_end` is not called.
    void Cancel() noexcept {
        if (!state_) return;
        const auto state = std::move(state_);
        state->on_end = nullptr;
        state->Destroy();
    }

private:
    struct State {
        std::coroutine_handle<task_detail::Promise<void>> handle;
        OnEnd on_end;
        bool finished = false;
        ~State() { Destroy(); }
        void Destroy() noexcept {
            if (handle) std::exchange(handle, {}).destroy();
        }
        void Finish() {
            finished = true;
            std::exception_ptr failure = handle.promise().failure;
            auto end = std::move(on_end);
            if (end) end(failure);
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace vistrel
