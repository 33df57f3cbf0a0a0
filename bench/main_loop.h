#pragma once

// Small helpers the whole-program benchmarks share.

#include <chrono>
#include <functional>

#include "platform/main_loop.h"

namespace vistrel::bench {

// Runs the main loop until `done` holds or `limit` has passed; returns whether it holds.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return IterateUntil(done, limit);
}

inline double Seconds(std::chrono::microseconds us) {
    return static_cast<double>(us.count()) / 1e6;
}

}  // namespace vistrel::bench
