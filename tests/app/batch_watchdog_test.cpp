// What the batch's watchdog takes for a run that has stopped, at given times.
#include "app/batch_watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

using std::chrono::seconds;
using Clock = BatchProgress::Clock;

// The two bounds lie far apart, so a check made against the wrong one gives another answer at the
// times chosen below.
const BatchProgress::Bounds kBounds{.start = seconds(20), .page = seconds(100)};
// A made-up time instead of the clock's now: the tests pass in the times they ask about, so
// nothing has to sleep.
const Clock::time_point kStart = Clock::time_point() + seconds(1000);

TEST(BatchProgressTest, TheEngineMustAnswerWithinItsBoundOfTheStart) {
    BatchProgress progress(kBounds, {"a"}, kStart);
    // The bound itself is still in time: 20 seconds after the start is not overdue, 21 is.
    EXPECT_FALSE(progress.StartOverdue(kStart + seconds(20)));
    EXPECT_TRUE(progress.StartOverdue(kStart + seconds(21)));
    // Pages begun do not count as a start: the engine has to answer.
    progress.PageBegun(0, kStart);
    EXPECT_TRUE(progress.StartOverdue(kStart + seconds(21)));
    progress.EngineStarted();
    EXPECT_FALSE(progress.StartOverdue(kStart + seconds(5000)));
}

TEST(BatchProgressTest, APageIsOverdueOnceItOutlivesItsBoundsOnItsOwnView) {
    BatchProgress progress(kBounds, {"a", "b", "c"}, kStart);
    progress.EngineStarted();
    progress.PageBegun(0, kStart);
    progress.PageBegun(1, kStart + seconds(50));
    // The numbers returned are views. View 0 began at 0 and is overdue after 100; view 1 began at
    // 50 and is overdue after 150, so 101 gives view 0 alone and 151 gives both.
    EXPECT_EQ(progress.OverduePages(kStart + seconds(100)), std::vector<std::size_t>{});
    EXPECT_EQ(progress.OverduePages(kStart + seconds(101)), std::vector<std::size_t>{0});
    EXPECT_EQ(progress.OverduePages(kStart + seconds(151)), (std::vector<std::size_t>{0, 1}));
    // View 0 ends its page and takes the next: its time starts again.
    progress.PageEnded(0, kStart + seconds(152));
    progress.PageBegun(0, kStart + seconds(152));
    // At 160 the page on view 1 has run for 110 seconds, over its 100, while the new page on view
    // 0 has run for 8.
    EXPECT_EQ(progress.OverduePages(kStart + seconds(160)), std::vector<std::size_t>{1});
    EXPECT_EQ(progress.PagesUnderWay(), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(progress.PagesNotBegun().empty());
}

struct StallCase {
    const char* what;
    bool engine_started;
    int pages_begun;  // on views 0, 1, ... at the start
    int pages_ended;  // of those, the first ones end at `ended_at`
    int ended_at;     // seconds after the start
    int now;          // seconds after the start
    bool stalled;
};

TEST(BatchProgressTest, ARunStallsWhenNoPageEndsForAPagesBoundAndTheGrace) {
    const seconds grace(30);
    // The limit is 100 + 30 = 130 seconds, counted from the last page that ended, or from the
    // start when none has. With an end at 100, asking at 200 is 100 seconds later and in time;
    // asking at 231 is 131 seconds later and a stall.
    const StallCase cases[] = {
        {"within the page's bound and grace", true, 1, 0, 0, 130, false},
        {"beyond them", true, 1, 0, 0, 131, true},
        {"another view ended a page meanwhile", true, 2, 1, 100, 200, false},
        {"and nothing since", true, 2, 1, 100, 231, true},
        {"no page under way", true, 1, 1, 10, 5000, false},
        {"the engine never started (its own bound holds)", false, 1, 0, 0, 5000, false},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.what);
        BatchProgress progress(kBounds, {"a", "b", "c"}, kStart);
        if (c.engine_started) progress.EngineStarted();
        for (int view = 0; view < c.pages_begun; ++view) {
            progress.PageBegun(static_cast<std::size_t>(view), kStart);
        }
        for (int view = 0; view < c.pages_ended; ++view) {
            progress.PageEnded(static_cast<std::size_t>(view), kStart + seconds(c.ended_at));
        }
        EXPECT_EQ(progress.Stalled(kStart + seconds(c.now), grace), c.stalled);
    }
}

TEST(BatchProgressTest, TellsThePagesUnderWayAndThoseNotBegun) {
    BatchProgress progress(kBounds, {"a", "b", "c", "d"}, kStart);
    progress.PageBegun(0, kStart);
    progress.PageBegun(1, kStart);
    progress.PageEnded(0, kStart + seconds(1));
    progress.PageBegun(0, kStart + seconds(1));
    // The list goes by view, not by address: view 0 has gone on to the third address, "c", while
    // view 1 still has "b".
    EXPECT_EQ(progress.PagesUnderWay(), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(progress.PagesNotBegun(), std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace vistrel
