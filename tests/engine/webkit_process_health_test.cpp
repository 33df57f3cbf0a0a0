// What a view's web process is taken to be from the engine's news and our scripts' answers.
#include "engine/webkit_process_health.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vistrel {
namespace {

using std::chrono::milliseconds;

// NoteScript returns whether the state changed, so each row checks both the state afterwards and
// that the return value is true exactly when before and after differ.
TEST(WebProcessHealthTest, AScriptsAnswerOrItsSilenceTellsWhetherThePageIsStuck) {
    struct Case {
        const char* name;
        bool stuck_before;
        bool answered;
        milliseconds limit;
        bool page_asking;
        bool from_a_dead_process;
        bool stuck_after;
    };
    // Silence counts from a long enough limit on: 5000 ms and kProbeLimit itself set the state,
    // 100 ms does not.
    const std::vector<Case> cases = {
        {"an answer clears it", true, true, milliseconds(5000), false, false, false},
        {"silence within a real bound sets it", false, false, milliseconds(5000), false, false,
         true},
        {"silence at the probe's bound sets it", false, false, WebProcessHealth::kProbeLimit, false,
         false, true},
        {"silence within a short bound says nothing", false, false, milliseconds(100), false, false,
         false},
        {"a page that asks a question is not stuck", false, false, milliseconds(5000), true, false,
         false},
        {"news of a process that died says nothing", true, true, milliseconds(5000), false, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebProcessHealth health;
        // The count is taken before any end, as a script would note it when it starts. After Ended
        // the health counts 1 while the script still brings 0, which marks its news as coming from
        // the earlier process.
        const unsigned deaths = health.Deaths();
        if (c.stuck_before) health.Unresponsive();
        if (c.from_a_dead_process) {
            health.Ended();
            // Ended clears the unresponsive state, so it is set again here for the new process;
            // the late answer must then leave it set.
            if (c.stuck_before) health.Unresponsive();
        }
        const bool changed = health.NoteScript(c.answered, deaths, c.limit, c.page_asking);
        EXPECT_EQ(health.NotResponding(), c.stuck_after);
        EXPECT_EQ(changed, c.stuck_before != c.stuck_after);
    }
}

TEST(WebProcessHealthTest, AnEndCountsAndLeavesTheProcessGoneUntilTheNextLoad) {
    WebProcessHealth health;
    health.Unresponsive();
    // Without a preceding Ending(true), Ended returns false; the end still counts and replaces
    // "not responding" by "gone".
    EXPECT_FALSE(health.Ended());
    EXPECT_EQ(health.Deaths(), 1u);
    EXPECT_TRUE(health.Gone());
    EXPECT_FALSE(health.NotResponding());
    health.LoadStarted();
    EXPECT_FALSE(health.Gone());
}

TEST(WebProcessHealthTest, OnlyAnEndNotOfOurOwnTellsThatTheEngineAnswered) {
    WebProcessHealth health;
    // Marks one coming end as ours. The next Ended uses the mark up and returns true, so the one
    // after it returns false and sets EngineAnswered. Both ends raise Deaths, ours included.
    health.Ending(true);
    EXPECT_TRUE(health.Ended());
    EXPECT_FALSE(health.EngineAnswered());
    // The next end is the engine's own word.
    EXPECT_FALSE(health.Ended());
    EXPECT_TRUE(health.EngineAnswered());
    EXPECT_EQ(health.Deaths(), 2u);
}

}  // namespace
}  // namespace vistrel
