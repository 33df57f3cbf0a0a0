// Work beside the main loop: the loop goes on dispatching, and what the work throws comes back.
#include "platform/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/app_error.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

TEST(RunBesideMainLoopTest, TheMainLoopDispatchesWhileTheWorkRuns) {
    std::atomic<int> ticks{0};
    const guint timer = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            ++*static_cast<std::atomic<int>*>(data);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    int ticks_seen_by_work = 0;
    RunBesideMainLoop([&] {
        worker = std::this_thread::get_id();
        // Only a turning main loop can fire the timer: the work waits (bounded) for it.
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (ticks.load() < 5 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(1ms);
        }
        ticks_seen_by_work = ticks.load();
    });
    g_source_remove(timer);
    EXPECT_NE(worker, caller);
    EXPECT_GE(ticks_seen_by_work, 5);
}

TEST(RunBesideMainLoopTest, WhatTheWorkThrowsReachesTheCaller) {
    try {
        RunBesideMainLoop([] { throw AppError(5, "Can not save BMP image.:0"); });
        FAIL() << "nothing was thrown";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), 5);
        EXPECT_EQ(error.Description(), "Can not save BMP image.:0");
    }
}

TEST(RunBesideMainLoopTest, ReturnsOnlyOnceTheWorkHasEnded) {
    std::atomic<bool> ended{false};
    RunBesideMainLoop([&] {
        std::this_thread::sleep_for(50ms);
        ended = true;
    });
    EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace vistrel
