// Cookies from a Netscape cookies.txt file and from --cookie NAME=VALUE.
#include "browsing/cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/app_error.h"

namespace vistrel {
namespace {

// Comment and blank lines are skipped, but a line starting with #HttpOnly_ is a cookie with that
// flag set. The domain loses its leading dot and its capitals, and TRUE and FALSE are read in any
// case. The last line has no line end and must still count.
TEST(ReadCookieFileTest, ReadsTheLinesCurlAndExportAddOnsWrite) {
    const std::string text =
        "# Netscape HTTP Cookie File\n"
        "# https://curl.se/docs/http-cookies.html\n"
        "\n"
        ".Example.com\tTRUE\t/\tFALSE\t0\tsession\tabc123\n"
        "#HttpOnly_login.example.org\tFALSE\t/account\tTRUE\t2145916800\tid\tx=y z\r\n"
        "   \n"
        "example.net\tfalse\t/\ttrue\t1700000000\tempty\t\n"
        "example.net\tFALSE\t/\tFALSE\t0\tshort";
    // Everything after the sixth tab is the value, "=" and spaces included, the line's CR not;
    // six fields are a writer that left the empty value's tab out.
    const std::vector<Cookie> expected = {
        {"session", "abc123", "example.com", true, "/", false, false, 0},
        {"id", "x=y z", "login.example.org", false, "/account", true, true, 2145916800},
        {"empty", "", "example.net", false, "/", true, false, 1700000000},
        {"short", "", "example.net", false, "/", false, false, 0},
    };
    const std::vector<Cookie> cookies = ReadCookieFile(text, "--cookies c.txt");
    // Stops the test on a wrong count, as the loop indexes both lists with the same i.
    ASSERT_EQ(cookies.size(), expected.size());
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        // Ties the eight fields into a tuple of references, so one comparison covers them all.
        const auto fields = [](const Cookie& c) {
            return std::tie(c.name, c.value, c.domain, c.include_subdomains, c.path, c.secure,
                            c.http_only, c.expires);
        };
        EXPECT_EQ(fields(cookies[i]), fields(expected[i]));
    }
}

TEST(ReadCookieFileTest, NamesTheLineThatIsNoCookie) {
    struct Case {
        std::string line;
        std::string reason;
    };
    // The first line uses spaces for tabs and so counts as one field. Five fields are too few,
    // though six pass as an empty value in the test above.
    const std::vector<Case> cases = {
        {"example.com TRUE / FALSE 0 a b", "1 field where a cookie has 7 separated by tabs"},
        {"example.com\tTRUE\t/\tFALSE\t0", "5 fields where a cookie has 7"},
        {"example.com\tTRUE\t/\tFALSE\t0\ta\tb\tc", "8 fields"},
        {"example.com\tyes\t/\tFALSE\t0\ta\tb",
         "the include-subdomains field is TRUE or FALSE, not \"yes\"."},
        {"example.com\tTRUE\t/\t1\t0\ta\tb", "the secure field is TRUE or FALSE, not \"1\"."},
        {"\tTRUE\t/\tFALSE\t0\ta\tb", "the domain is empty."},
        {"example.com\tTRUE\tpath\tFALSE\t0\ta\tb", "the path starts with \"/\", not \"path\"."},
        {"example.com\tTRUE\t/\tFALSE\tsoon\ta\tb", "the expiry is a whole number of seconds"},
        {"example.com\tTRUE\t/\tFALSE\t-5\ta\tb", "not \"-5\""},
        {"example.com\tTRUE\t/\tFALSE\t0\t\tb", "\"\" is not a cookie's name."},
        {"example.com\tTRUE\t/\tFALSE\t0\ta b\tc", "\"a b\" is not a cookie's name."},
        {"example.com\tTRUE\t/\tFALSE\t0\ta\tb;c", "the value of a holds a \";\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Two good lines and a comment before it: the line named is the fourth.
        const std::string text =
            "# cookies\nexample.com\tTRUE\t/\tFALSE\t0\tok\t1\n\n" + c.line + "\n";
        // Skipped lines are counted as well; numbering just the cookies would give 2 here.
        try {
            ReadCookieFile(text, "--cookies jar.txt");
            // Reached when nothing was thrown; it records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "read without a complaint";
        } catch (const AppError& error) {
            EXPECT_EQ(error.Number(), error_number::kInvalidValue);
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the message begins with the caller's caption and the line number.
            EXPECT_EQ(error.Description().rfind("--cookies jar.txt line 4: ", 0), 0u)
                << error.Description();
            EXPECT_NE(error.Description().find(c.reason), std::string::npos) << error.Description();
        }
    }
}

TEST(CookieForHostTest, TakesNameAndValueForTheAddressHost) {
    // The first "=" ends the name and later ones belong to the value, so this gives "consent" and
    // "yes=all".
    const Cookie cookie = CookieForHost("consent=yes=all", "127.0.0.1");
    EXPECT_EQ(cookie.name, "consent");
    EXPECT_EQ(cookie.value, "yes=all");
    EXPECT_EQ(cookie.domain, "127.0.0.1");
    EXPECT_EQ(cookie.path, "/");
    // The cookie goes to this very host, not to its subdomains, and 0 is the expiry when none is
    // given.
    EXPECT_FALSE(cookie.include_subdomains);
    EXPECT_EQ(cookie.expires, 0);

    // In turn: no "=", an empty name, a space in the name, a ";" in the value and a ";" in the
    // name.
    for (const std::string bad : {"consent", "=yes", "a b=c", "a=b;c", "a;b=c"}) {
        EXPECT_FALSE(IsCookieSetting(bad)) << bad;
        // The check and the maker have to refuse the same texts, or a setting that passed the
        // check could still throw later.
        EXPECT_THROW(CookieForHost(bad, "example.com"), AppError) << bad;
    }
    // An empty value is allowed; an empty name is not.
    EXPECT_TRUE(IsCookieSetting("a="));
}

}  // namespace
}  // namespace vistrel
