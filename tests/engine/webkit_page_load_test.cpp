// What the engine's news of a load makes of it: loaded or not, its failure, and whether the
// status text keeps what it says.
#include "engine/webkit_page_load.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vistrel {
namespace {

// The engine's news, in the order it gives it.
enum class News {
    kStarted,        // a load starts
    kOurPageStarts,  // the load of our page for one that stopped starts
    kCommitted,
    kRefused,  // a blank page committed in place of a refused address
    kGaveWay,
    kFailed,    // failed; the engine's error page follows
    kDownload,  // failed, the document left as it was
    kPrintAsked,
    kFinished,
};

void Tell(PageLoad& load, News news, bool& stands_in) {
    switch (news) {
        case News::kStarted:
            stands_in = false;
            load.Started(false);
            break;
        case News::kOurPageStarts:
            stands_in = true;
            load.Started(true);
            break;
        case News::kCommitted:
            load.Committed();
            break;
        case News::kRefused:
            load.Committed("refused");
            break;
        case News::kGaveWay:
            load.GaveWay();
            break;
        case News::kFailed:
            load.Failed("failed", true);
            break;
        case News::kDownload:
            load.Failed("download", false);
            break;
        case News::kPrintAsked:
            load.KeepStatus();
            break;
        case News::kFinished:
            load.Finished(stands_in);
            break;
    }
}

TEST(PageLoadTest, TheEnginesNewsOfALoadTellsWhetherItLoadedAndWhatTheStatusKeeps) {
    struct Case {
        const char* name;
        std::vector<News> news;
        bool loaded;
        bool keeps_status;  // no "Done" at the end
        std::optional<std::string> failure;
    };
    using enum News;
    const std::vector<Case> cases = {
        {"a page loads", {kStarted, kCommitted, kFinished}, true, false, std::nullopt},
        {"a failed load's own end is not its page's",
         {kStarted, kFailed, kFinished},
         false,
         false,
         "failed"},
        {"its error page loads, keeping the failure as the status",
         {kStarted, kFailed, kFinished, kStarted, kCommitted, kFinished},
         true,
         true,
         "failed"},
        {"a download leaves the page, the failure the status",
         {kStarted, kCommitted, kDownload, kFinished},
         true,
         true,
         "download"},
        {"a load that gave way has nothing to report",
         {kStarted, kGaveWay, kFinished},
         false,
         false,
         std::nullopt},
        {"the load it gave way to does",
         {kStarted, kGaveWay, kFinished, kStarted, kCommitted, kFinished},
         true,
         false,
         std::nullopt},
        {"a refused address is a failure that stays the status",
         {kStarted, kRefused, kFinished},
         true,
         true,
         "refused"},
        {"a request to print keeps its words",
         {kStarted, kCommitted, kPrintAsked, kFinished},
         true,
         true,
         std::nullopt},
        {"our page for a stopped one is no page of its own",
         {kOurPageStarts, kCommitted, kFinished},
         false,
         true,
         std::nullopt},
        {"the next load says its own status again",
         {kOurPageStarts, kCommitted, kFinished, kStarted, kCommitted, kFinished},
         true,
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageLoad load;
        load.Start();
        bool stands_in = false;
        for (const News news : c.news) Tell(load, news, stands_in);
        EXPECT_EQ(load.Loaded(), c.loaded);
        EXPECT_EQ(load.KeepsStatus(), c.keeps_status);
        EXPECT_EQ(load.Failure(), c.failure);
    }
}

TEST(PageLoadTest, ANewNavigationForgetsTheLastOnesFailureAndLoadButNotItsDocument) {
    PageLoad load;
    load.Start();
    load.Started(false);
    load.Committed();
    load.Finished(false);
    load.Fail("abandoned");
    load.Start();
    EXPECT_FALSE(load.Loaded());
    EXPECT_EQ(load.Failure(), std::nullopt);
    EXPECT_TRUE(load.HasCommitted());
    // Until its web process ends.
    EXPECT_TRUE(load.DocumentGone());
    EXPECT_FALSE(load.HasCommitted());
    EXPECT_FALSE(load.DocumentGone());
}

}  // namespace
}  // namespace vistrel
