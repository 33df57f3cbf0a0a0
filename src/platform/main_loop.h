#pragma once

// Waiting on the GLib main loop: a bounded nested wait, and the pending answer of one
// asynchronous GIO-style call. Used by the browser layer, the tests and the benchmarks alike.

#include <gio/gio.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/glib_holders.h"
#include "base/task.h"

namespace vistrel {

using MainLoopClock = std::chrono::steady_clock;

// Dispatches the default main context's events, sleeping in the main loop between them, until
// `ready` holds or `deadline` passes; returns whether `ready` holds. Other handlers run
// meanwhile, so `ready` must only look at what survives them. The deadline holds whatever dialog
// a handler opens meanwhile: one whose own loop is still running then is closed.
bool IterateUntil(const std::function<bool()>& ready, MainLoopClock::time_point deadline);

// The same with a bound measured from now.
inline bool IterateUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    return IterateUntil(ready, MainLoopClock::now() + limit);
}

// Runs `work` on a thread of its own while this thread dispatches the default main context's
// events; returns when `work` has ended and rethrows what it threw. Other handlers run
// meanwhile, as in IterateUntil. Without a thread to be had, `work` runs here.
void RunBesideMainLoop(const std::function<void()>& work);

// One asynchronous call in flight. Its callback may come after the waiting side has given up,
// or after the object that made the call is gone: it only ever touches this shared state.
//
//     auto pending = std::make_shared<PendingAnswer<Texture>>(&FinishSnapshot);
//     start_call(..., pending->cancellable.get(), &PendingAnswer<Texture>::Ready,
//                PendingAnswer<Texture>::Share(pending));
//     if (AwaitAnswer(pending, limit)) use(pending->result);
template <typename Result>
struct PendingAnswer {
    // Takes the call's result out of the GAsyncResult (the call's *_finish function).
    using Finish = Result (*)(GObject* source, GAsyncResult* result);

    explicit PendingAnswer(Finish f) : finish(f) {}

    // The user data for the call; the callback takes its share back.
    static gpointer Share(const std::shared_ptr<PendingAnswer>& self) {
        return std::make_unique<std::shared_ptr<PendingAnswer>>(self).release();
    }
    static void Ready(GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<PendingAnswer>> share(
            static_cast<std::shared_ptr<PendingAnswer>*>(data));
        PendingAnswer& self = **share;
        self.result = self.finish(source, result);
        self.done = true;
    }

    Finish finish;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    bool done = false;
    Result result{};
};

// Waits in the main loop until `pending` is answered, `limit` passes or `abandon` (when given)
// holds; cancels the call when it was not answered. True when it was.
template <typename Result>
bool AwaitAnswer(const std::shared_ptr<PendingAnswer<Result>>& pending,
                 std::chrono::milliseconds limit, const std::function<bool()>& abandon = {}) {
    IterateUntil([&] { return pending->done || (abandon && abandon()); }, limit);
    if (!pending->done) g_cancellable_cancel(pending->cancellable.get());
    return pending->done;
}

// TEMPORARY bridge, to be removed once the engine's callers are coroutines themselves: runs
// `task` to its end in a nested wait (IterateUntil) and gives its value or rethrows what it
// threw. Its bound is generous on purpose, far beyond every bound of the engine's own steps,
// which end the task first; should it pass all the same, the task is cancelled and this throws.
// With `abandon`: the wait also ends once it holds, the task then cancelled and none given.
template <typename T>
auto WaitForTask(Task<T> task, const std::function<bool()>& abandon) {
    constexpr std::chrono::minutes kBridgeLimit{30};
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr failure;
    bool ended = false;
    auto body = [](Task<T> inner, auto& out) -> Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await inner;
            out = true;
        } else {
            out = co_await inner;
        }
    };
    Job job(body(std::move(task), value), [&](std::exception_ptr thrown) {
        failure = std::move(thrown);
        ended = true;
    });
    if (!ended) IterateUntil([&] { return ended || (abandon && abandon()); }, kBridgeLimit);
    if (!ended && !(abandon && abandon())) {
        throw std::runtime_error("an engine step did not end within its bound");
    }
    if (failure) std::rethrow_exception(failure);
    return value;
}

template <typename T>
T WaitForTask(Task<T> task) {
    auto value = WaitForTask(std::move(task), {});
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace vistrel
