// What the browser layer makes of typed addresses, and which drawings it leaves to the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/webkit_browser.h"

namespace vistrel {
namespace {

TEST(AddressToUriTest, GivesWhatAnAddressBarWouldLoad) {
    struct Case {
        std::string typed;
        std::string uri;
    };
    const std::vector<Case> cases = {
        // Plain paths become file URIs, escaped.
        {"/home/user/Vistrel/AppFiles/Start.htm", "file:///home/user/Vistrel/AppFiles/Start.htm"},
        {"/tmp/a page #1.html", "file:///tmp/a%20page%20%231.html"},
        {"  /tmp/x.html\n", "file:///tmp/x.html"},
        // Host names without a scheme get http.
        {"example.com", "http://example.com"},
        {"www.example.com/path?q=1", "http://www.example.com/path?q=1"},
        {"localhost:8080/index.html", "http://localhost:8080/index.html"},
        {"127.0.0.1:8000", "http://127.0.0.1:8000"},
        {" example.org ", "http://example.org"},
        // Anything with a scheme goes as typed.
        {"https://example.com/a b", "https://example.com/a b"},
        {"file:///etc/hostname", "file:///etc/hostname"},
        {"about:blank", "about:blank"},
        {"data:text/html,<p>hi", "data:text/html,<p>hi"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        // What is no address at all is left for the engine to fail on.
        {"two words", "two words"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressToUri(c.typed), c.uri) << "typed: \"" << c.typed << "\"";
    }
}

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
