// What the browser makes of typed addresses.
#include "browsing/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace vistrel
