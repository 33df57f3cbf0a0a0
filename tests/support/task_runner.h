#pragma once

// Tests only: runs a coroutine to its end by dispatching the default main context meanwhile, the
// way the tests wait; the program itself never loops like this.

#include <glib.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/task.h"

namespace vistrel::testing {

// Awaits `task` from ordinary test code: gives its value, or rethrows what it threw; throws
// std::runtime_error when it has not ended within `limit` (the task is then cancelled).
template <typename T>
T RunTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
    bool ended = false;
    auto body = [](Task<T> inner, auto& out) -> Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(inner);
            out = true;
        } else {
            out = co_await std::move(inner);
        }
    };
    Job job(body(std::move(task), value), [&](std::exception_ptr thrown) {
        failure = thrown;
        ended = true;
    });
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!ended && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    if (!ended) throw std::runtime_error("the task did not end in time");
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace vistrel::testing
