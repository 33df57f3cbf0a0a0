#pragma once

// TEMPORARY: the bridge for callers of the engine that are not coroutines yet (the window's
// handlers, some tests and benchmarks). It waits in a nested main loop, which the program is to
// have none of: once its last caller awaits its tasks, this file goes.

#include <glib.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/task.h"

namespace vistrel {

// TEMPORARY bridge, to be removed once the engine's callers are coroutines themselves: runs
// `task` to its end in a nested wait and gives its value or rethrows what it threw. Its bound is
// generous on purpose, far beyond every bound of the engine's own steps, which end the task
// first; should it pass all the same, the task is cancelled and this throws.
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
    const auto done = [&] { return ended || (abandon && abandon()); };
    if (!done()) {
        bool expired = false;
        const guint timer = g_timeout_add(
            static_cast<guint>(std::chrono::milliseconds(kBridgeLimit).count()),
            [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &expired);
        while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
        if (!expired) g_source_remove(timer);
    }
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
