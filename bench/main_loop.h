#pragma once

// Small helpers the whole-program benchmarks share, among them their own waits on the main loop
// (the program has none: its steps are coroutines).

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

namespace vistrel::bench {

// Dispatches the default main context until `done` holds or `limit` has passed; returns whether
// it holds.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(limit.count()) + 1,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

// Runs `task` to its end, dispatching the main context meanwhile, and gives its value or rethrows
// what it threw; throws when it has not ended within `limit` (the task is then cancelled).
template <typename T>
T RunTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::minutes(10)) {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr failure;
    bool ended = false;
    auto body = [](Task<T> inner, std::optional<Value>& out) -> Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await inner;
            out = true;
        } else {
            out = co_await inner;
        }
    };
    const Job job(body(std::move(task), value), [&](std::exception_ptr thrown) {
        failure = std::move(thrown);
        ended = true;
    });
    if (!RunUntil([&] { return ended; }, limit))
        throw std::runtime_error("the task did not end in time");
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// One asynchronous GIO-style call in flight. Its callback may come after the waiting side has
// given up: it only ever touches this shared state.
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

// Dispatches the main loop until `pending` is answered or `limit` passes; cancels the call when
// it was not answered. True when it was.
template <typename Result>
bool AwaitAnswer(const std::shared_ptr<PendingAnswer<Result>>& pending,
                 std::chrono::milliseconds limit) {
    RunUntil([&] { return pending->done; }, limit);
    if (!pending->done) g_cancellable_cancel(pending->cancellable.get());
    return pending->done;
}

inline double Seconds(std::chrono::microseconds us) {
    return static_cast<double>(us.count()) / 1e6;
}

}  // namespace vistrel::bench
