// What a failed drawing tells the user.
#include "browsing/draw_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vistrel {
namespace {

TEST(DrawOutcomeTest, DescribesEachDrawFailure) {
    // The value for no failure is left out, because it yields a drawn outcome, as the next test
    // checks.
    const std::vector<DrawFailure> failures = {
        DrawFailure::kBusy,       DrawFailure::kEmptyView,     DrawFailure::kTooLarge,
        DrawFailure::kNoDocument, DrawFailure::kLayoutTimeout, DrawFailure::kEngineFailed,
        DrawFailure::kWrongSize,  DrawFailure::kOutOfMemory};
    std::vector<std::string> seen;
    for (const DrawFailure failure : failures) {
        const DrawOutcome outcome = DrawFailed(failure, "the engine's words");
        const std::string& text = outcome.description;
        SCOPED_TRACE(text);
        EXPECT_FALSE(outcome.Drawn());
        // The engine's own words are kept apart from the description, which has to be readable
        // without them.
        EXPECT_EQ(outcome.cause, "the engine's words");
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("code"), std::string::npos);
        // Each description is compared with all earlier ones, so two failures that share a wording
        // fail here, with the text shown by the trace.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << "said for two failures";
        seen.push_back(text);
    }
    // The size limit has to be named in the message, and the cause may be omitted from the call.
    EXPECT_NE(DrawFailed(DrawFailure::kTooLarge).description.find("2 GiB"), std::string::npos);
    // A value beyond the list still reads as a failure.
    EXPECT_EQ(DrawFailed(static_cast<DrawFailure>(42)).description,
              "The browser engine could not draw the page.");
}

TEST(DrawOutcomeTest, ADrawingSaysNothing) {
    const DrawOutcome drawn;
    EXPECT_TRUE(drawn.Drawn());
    EXPECT_TRUE(drawn.description.empty());
    // Passing the no-failure value through the failure helper must give the same state as a
    // default outcome.
    EXPECT_TRUE(DrawFailed(DrawFailure::kNone).Drawn());
}

}  // namespace
}  // namespace vistrel
