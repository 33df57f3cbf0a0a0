// The page's dialog: which notice of an answer closes it, and how its question is told.
#include "engine/webkit_page_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

TEST(PageDialogTest, OnlyTheNoticeOfTheLatestDialogClosesIt) {
    PageDialog dialog;
    const unsigned first = dialog.Shown(nullptr, "first?");
    // Taken away by the next navigation; its late notice is of no dialog.
    dialog.Dismiss();
    const unsigned second = dialog.Shown(nullptr, "second?");
    EXPECT_FALSE(dialog.Answered(first));
    EXPECT_TRUE(dialog.Answered(second));

    const unsigned third = dialog.Shown(nullptr, "third?");
    dialog.Dismiss();
    EXPECT_FALSE(dialog.Answered(third));
}

TEST(PageDialogTest, TheQuestionIsToldBeneathTheFailureCutAfter80Characters) {
    struct Case {
        const char* name;
        std::string question;
        std::string cause;
    };
    const std::string eighty(80, 'q');
    // Two bytes each: cut between characters, not bytes.
    std::string umlauts;
    for (int i = 0; i < 81; ++i) umlauts += "\xC3\xBC";
    const std::vector<Case> cases = {
        {"none", "", ""},
        {"short", "Sure?", "The page asks: \"Sure?\""},
        {"80 characters whole", eighty, "The page asks: \"" + eighty + "\""},
        {"81 cut", eighty + "r", "The page asks: \"" + eighty + "...\""},
        {"cut by characters", umlauts, "The page asks: \"" + umlauts.substr(0, 160) + "...\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDialog dialog;
        dialog.Shown(nullptr, c.question);
        const DrawOutcome failure = dialog.AskingFailure();
        EXPECT_EQ(failure.failure, DrawFailure::kPageAsking);
        EXPECT_EQ(failure.description, DrawFailed(DrawFailure::kPageAsking).description);
        EXPECT_EQ(failure.cause, c.cause);
    }
}

}  // namespace
}  // namespace vistrel
