// Work on a thread beside the main loop (OnThread): the loop goes on dispatching while it runs,
// the awaiting coroutine goes on only once it has ended, and what it throws comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/app_error.h"
#include "base/task.h"
#include "support/task_runner.h"
#include "system/async_wait.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

TEST(OnThreadTest, TheMainLoopDispatchesWhileTheWorkRuns) {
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
    const auto body = [&]() -> Task<void> {
        co_await OnThread([&] {
            worker = std::this_thread::get_id();
            // Only a turning main loop can fire the timer: the work waits (bounded) for it.
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            while (ticks.load() < 5 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(1ms);
            }
            ticks_seen_by_work = ticks.load();
        });
    };
    testing::RunTask(body());
    g_source_remove(timer);
    EXPECT_NE(worker, caller);
    EXPECT_GE(ticks_seen_by_work, 5);
}

TEST(OnThreadTest, WhatTheWorkThrowsReachesTheAwaitingCoroutine) {
    const auto body = []() -> Task<void> {
        co_await OnThread([] { throw AppError(5, "Can not save BMP image.:0"); });
    };
    try {
        testing::RunTask(body());
        FAIL() << "nothing was thrown";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), 5);
        EXPECT_EQ(error.Description(), "Can not save BMP image.:0");
    }
}

TEST(OnThreadTest, TheCoroutineGoesOnOnlyOnceTheWorkHasEnded) {
    std::atomic<bool> ended{false};
    bool ended_when_resumed = false;
    const auto body = [&]() -> Task<void> {
        co_await OnThread([&] {
            std::this_thread::sleep_for(50ms);
            ended = true;
        });
        ended_when_resumed = ended.load();
    };
    testing::RunTask(body());
    EXPECT_TRUE(ended_when_resumed);
}

}  // namespace
}  // namespace vistrel
