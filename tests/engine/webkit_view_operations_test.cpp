// A navigation asked for while operations wait on the view starts once none is left.
#include "engine/webkit_view_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel {
namespace {

using Kind = ViewOperations::Kind;

TEST(ViewOperationsTest, AHeldNavigationStartsWhenTheLastOperationEnds) {
    // Steps: "+d"/"+c" begin a drawing / a deferred-content load, "-d"/"-c" end it, anything
    // else is a navigation asked for. Each end gives the navigation to start then, "" for none.
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> started;
    };
    const std::vector<Case> cases = {
        {"none asked for", {"+d", "-d"}, {""}},
        {"one during a drawing", {"+d", "a", "-d"}, {"a"}},
        {"the latest of two", {"+c", "a", "b", "-c"}, {"b"}},
        {"after both of two operations", {"+c", "+d", "a", "-d", "-c"}, {"", "a"}},
        {"the other ending first", {"+c", "+d", "a", "-c", "-d"}, {"", "a"}},
        {"once only", {"+d", "a", "-d", "+d", "-d"}, {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> started;
        ViewOperations operations([&](std::optional<std::string> navigation) {
            started.push_back(navigation.value_or(""));
        });
        std::unique_ptr<ViewOperations::Scope> drawing, deferred;
        for (const std::string& step : c.steps) {
            if (step == "+d") {
                drawing = std::make_unique<ViewOperations::Scope>(operations.Begin(Kind::kDrawing));
            } else if (step == "+c") {
                deferred = std::make_unique<ViewOperations::Scope>(
                    operations.Begin(Kind::kDeferredContent));
            } else if (step == "-d") {
                drawing.reset();
            } else if (step == "-c") {
                deferred.reset();
            } else {
                EXPECT_TRUE(operations.Busy());
                operations.HoldNavigation(step);
            }
        }
        EXPECT_FALSE(operations.Busy());
        EXPECT_EQ(started, c.started);
    }
}

}  // namespace
}  // namespace vistrel
