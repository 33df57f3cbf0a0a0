#pragma once

// Small helpers the whole-program benchmarks share.

#include <glib.h>

#include <chrono>
#include <functional>

namespace vistrel::bench {

// Runs the main loop until `done` holds or `limit` has passed; returns whether it holds.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

inline double Seconds(std::chrono::microseconds us) {
    return static_cast<double>(us.count()) / 1e6;
}

}  // namespace vistrel::bench
