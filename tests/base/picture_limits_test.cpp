// Which drawings the browser engine is left to make.
#include "base/picture_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vistrel {
namespace {

TEST(EngineCanDrawTest, RefusesTwoGibibytesAndMore) {
    struct Case {
        std::int64_t width, height;
        bool drawable;
    };
    const std::vector<Case> cases = {
        {1200, 440000, true},
        {1200, 447392, true},   // 2,147,481,600 bytes
        {1200, 447393, false},  // 2,147,486,400 bytes
        {1200, 450000, false},
        {16384, 32768, false},  // exactly 2 GiB
        {16384, 32767, true},
        {46341, 46341, false},  // the pixel count alone overflows 32 bits when multiplied by 4
        {1, 536870911, true},
        {1, 536870912, false},
        {std::int64_t{1} << 40, std::int64_t{1} << 40, false},
        {0, 100, false},
        {100, 0, false},
        {-5, 100, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineCanDraw(c.width, c.height), c.drawable) << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace vistrel
