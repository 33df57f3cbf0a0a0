/*
 * Exercises coroutine tasks that wait on the GLib main loop, with real timers of a few
 * milliseconds to a few seconds. A Job runs a Task and reports its end, with any exception, to a
 * callback that sets a flag; the test turns the default main context by hand until it sees that
 * flag. The timers that stand for outside events sit on the same context, so they fire only while
 * a test is turning it. Locals captured by reference are declared before the Job, so that they
 * outlive it.
 */
#include "system/async_wait.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until `job` has ended, at most `limit`.
bool RunUntilEnded(const bool& ended, std::chrono::milliseconds limit) {
    // Iterations do not block, so the deadline is checked even when no source is ready. `ended` is
    // a reference, changed by callbacks that run inside the iteration.
    const auto deadline = MainLoopClock::now() + limit;
    while (!ended && MainLoopClock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    return ended;
}

// Sets a flag and tells of it once `delay` has passed.
struct LateChange {
    Event changed;
    bool flag = false;
    guint source = 0;
    explicit LateChange(std::chrono::milliseconds delay) {
        source = g_timeout_add(
            static_cast<guint>(delay.count()),
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<LateChange*>(data);
                // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared first;
                // otherwise the destructor would remove an id that no longer exists.
                self.source = 0;
                self.flag = true;
                // Comes after the flag is set, so a waiter that checks its condition on this
                // notice finds it true.
                self.changed.Notify();
                return G_SOURCE_REMOVE;
            },
            this);
    }
    // The timer holds a bare pointer to this object. One still pending, as when a 50 ms wait gives
    // up on a 5000 ms change, must go with it.
    ~LateChange() {
        if (source != 0) g_source_remove(source);
    }
};

// Chains the three kinds of wait: a delay, a bounded wait for a condition, and work on a thread.
// `worked` lives in the coroutine's frame, so the thread can write to it while the coroutine is
// suspended; 41 + 1 gives the 42 the first test expects.
Task<int> WaitThenWork(LateChange& change, std::chrono::milliseconds limit) {
    co_await Delay(1ms);
    const auto flag_set = [&] { return change.flag; };
    const bool changed = co_await WaitUntil(change.changed, flag_set, limit);
    if (!changed) throw std::runtime_error("not in time");
    int worked = 0;
    co_await OnThread([&] { worked = 41; });
    co_return worked + 1;
}

// `out` is assigned only when the inner task returns, so a throw leaves it at the caller's 0.
Task<void> Outer(LateChange& change, std::chrono::milliseconds limit, int& out) {
    out = co_await WaitThenWork(change, limit);
}

TEST(AsyncWaitTest, StepsCompleteInOrderAndGiveTheirValuesUp) {
    LateChange change(30ms);
    int out = 0;
    bool ended = false;
    std::exception_ptr failure;
    const Job job(Outer(change, 2000ms, out), [&](std::exception_ptr thrown) {
        ended = true;
        failure = thrown;
    });
    EXPECT_TRUE(job.Running());
    ASSERT_TRUE(RunUntilEnded(ended, 5000ms));
    EXPECT_FALSE(failure);
    EXPECT_EQ(out, 42);
    EXPECT_FALSE(job.Running());
}

// The change would come only after 5000 ms, so an end within 3000 ms shows that the 50 ms bound
// ended the wait.
TEST(AsyncWaitTest, AWaitPastItsBoundEndsWithTheFailureItRaises) {
    LateChange change(5000ms);
    int out = 0;
    bool ended = false;
    std::string failure;
    const auto start = MainLoopClock::now();
    const Job job(Outer(change, 50ms, out), [&](std::exception_ptr thrown) {
        ended = true;
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    });
    ASSERT_TRUE(RunUntilEnded(ended, 3000ms));
    EXPECT_EQ(failure, "not in time");
    EXPECT_LT(MainLoopClock::now() - start, 3000ms);
    EXPECT_EQ(out, 0);
}

TEST(AsyncWaitTest, AJobDestroyedWhileItWaitsIsNeitherResumedNorTold) {
    LateChange change(20ms);
    int out = 0;
    bool ended = false;
    {
        // Destroyed at the end of this block, before the main context has been turned, so the task
        // cannot have finished.
        const Job job(Outer(change, 2000ms, out), [&](std::exception_ptr) { ended = true; });
    }
    // The change comes after the job is gone: nothing resumes its frame.
    bool waited = false;
    // 80 ms lies well past the change at 20 ms, so the notice has been given by the time the
    // checks run.
    g_timeout_add(
        80,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &waited);
    ASSERT_TRUE(RunUntilEnded(waited, 3000ms));
    EXPECT_TRUE(change.flag);
    EXPECT_FALSE(ended);
    EXPECT_EQ(out, 0);
}

// A GIO-style call that answers after `delay` with `value`, through a GTask.
void AnswerLater(int value, std::chrono::milliseconds delay, GCancellable* cancellable,
                 GAsyncReadyCallback ready, gpointer data) {
    GTask* task = g_task_new(nullptr, cancellable, ready, data);
    // The number is stored in the pointer itself, so there is nothing to free.
    g_task_set_task_data(task, GINT_TO_POINTER(value), nullptr);
    g_timeout_add(
        static_cast<guint>(delay.count()),
        [](gpointer pending) -> gboolean {
            auto* answer = static_cast<GTask*>(pending);
            // Returns true once it has answered with the cancellation error. A GTask may be
            // answered only once, hence the branch.
            if (!g_task_return_error_if_cancelled(answer)) {
                g_task_return_int(answer, GPOINTER_TO_INT(g_task_get_task_data(answer)));
            }
            // Gives up the reference from g_task_new, which the timer held until now.
            g_object_unref(answer);
            return G_SOURCE_REMOVE;
        },
        task);
}

// Turns an error, cancellation included, into -1, which differs from both the real answer 7 and
// the test's starting value -2.
int FinishAnswer(GObject*, GAsyncResult* result) {
    GError* error = nullptr;
    const auto value = static_cast<int>(g_task_propagate_int(G_TASK(result), &error));
    if (error != nullptr) {
        g_error_free(error);
        return -1;
    }
    return value;
}

struct AnswerCase {
    const char* name;
    std::chrono::milliseconds answer_after;
    std::chrono::milliseconds limit;
    bool abandon_at_once;
    std::optional<int> expected;
};

class EngineAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(EngineAnswerTest, GivesTheAnswerOrNoneWithinItsBound) {
    const AnswerCase& c = GetParam();
    Event changed;
    bool abandon = false;
    // Starts as -2, so neither an expected 7 nor an expected nullopt can pass unless the call
    // assigned it.
    std::optional<int> got{-2};
    bool ended = false;
    // The coroutine reaches its captures through this closure, so `body` must be a named object
    // that outlives the job, not a temporary.
    const auto body = [&]() -> Task<void> {
        got = co_await EngineAnswer<int>(
            [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                AnswerLater(7, c.answer_after, cancellable, ready, data);
            },
            &FinishAnswer, c.limit, &changed, [&] { return abandon; });
    };
    const Job job(body(), [&](std::exception_ptr) { ended = true; });
    // Gives up before the main context is turned, long before the answer due at 300 ms.
    if (c.abandon_at_once) {
        abandon = true;
        changed.Notify();
    }
    ASSERT_TRUE(RunUntilEnded(ended, 5000ms));
    EXPECT_EQ(got, c.expected);
    // A late answer of a call given up comes and goes without resuming anything.
    bool waited = false;
    // Runs on past the moment of the answer: for "too_late" the call ends at about 30 ms, but its
    // answer still arrives at 300 ms.
    g_timeout_add(
        static_cast<guint>(c.answer_after.count() + 30),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &waited);
    ASSERT_TRUE(RunUntilEnded(waited, 5000ms));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineAnswerTest,
    testing::Values(AnswerCase{"answered", 10ms, 2000ms, false, 7},
                    AnswerCase{"too_late", 300ms, 30ms, false, std::nullopt},
                    AnswerCase{"abandoned", 300ms, 2000ms, true, std::nullopt}),
    [](const testing::TestParamInfo<AnswerCase>& param) { return std::string(param.param.name); });

// The callback gets the exception as a pointer, and rethrowing it here is the way to read its
// message.
TEST(AsyncWaitTest, WorkOnAThreadPassesOnWhatItThrew) {
    bool ended = false;
    std::string failure;
    const auto body = []() -> Task<void> {
        co_await OnThread([] { throw std::runtime_error("disk full"); });
    };
    const Job job(body(), [&](std::exception_ptr thrown) {
        ended = true;
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    });
    ASSERT_TRUE(RunUntilEnded(ended, 5000ms));
    EXPECT_EQ(failure, "disk full");
}

}  // namespace
}  // namespace vistrel
