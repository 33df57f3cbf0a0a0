// A page's bound in the batch takes in every wait and script the user asks for, so that none of
// them is ended as overdue while it still has time of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/capture_batch.h"

namespace vistrel {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(BatchPageBoundTest, GrowsByEachWaitAndScriptAsked) {
    const CaptureOptions plain;
    const seconds base = BatchPageBound(plain);
    struct Case {
        const char* name;
        std::function<void(CaptureOptions&)> set;
        seconds at_least;  // what the option may take of the page's time
    };
    const std::vector<Case> cases = {
        {"--delay", [](CaptureOptions& o) { o.delay = milliseconds(600'000); }, seconds(600)},
        {"--wait-for",
         [](CaptureOptions& o) {
             o.wait_for = "#app";
             o.wait_for_timeout = milliseconds(1'500'500);
         },
         seconds(1501)},
        {"--wait-deferred", [](CaptureOptions& o) { o.wait_deferred = milliseconds(900'000); },
         seconds(900 - 10)},
        {"two --script files",
         [](CaptureOptions& o) {
             o.script_files = {"a.js", "b.js"};
             o.scripts = {"1", "2"};
         },
         seconds(60)},
        {"--cookie", [](CaptureOptions& o) { o.cookies = {"a=b"}; }, seconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureOptions options;
        c.set(options);
        EXPECT_GE(BatchPageBound(options), base + c.at_least);
    }
    // Still the page's own bounds beneath them.
    EXPECT_GE(base, seconds(30) + seconds(10));
}

}  // namespace
}  // namespace vistrel
