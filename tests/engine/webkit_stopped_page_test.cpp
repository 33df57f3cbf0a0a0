// Our page for one whose web process stopped, and the address that loads that page again.
#include "engine/webkit_stopped_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vistrel {
namespace {

TEST(StoppedPageTest, TheAddressGivenLastLoadsThePageThatStoppedAgain) {
    enum class Then { kNothing, kShown, kAnotherLoad };
    struct Case {
        const char* name;
        bool stopped;  // the web process of http://a/ ended, at http://a/deeper
        Then then;
        std::string address;
        std::optional<std::string> again;
    };
    const std::vector<Case> cases = {
        {"our page due", true, Then::kNothing, "http://a/", "http://a/deeper"},
        {"our page shown", true, Then::kShown, "http://a/", "http://a/deeper"},
        {"another address", true, Then::kShown, "http://b/", std::nullopt},
        {"no process ended", false, Then::kNothing, "http://a/", std::nullopt},
        {"another page loaded since", true, Then::kAnotherLoad, "http://a/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoppedPage stopped;
        EXPECT_EQ(stopped.Navigated("http://a/"), std::nullopt);
        if (c.stopped) stopped.Ended("http://a/deeper", "crashed");
        if (c.then == Then::kShown) {
            EXPECT_TRUE(stopped.Show());
            EXPECT_TRUE(stopped.LoadStarted());
        } else if (c.then == Then::kAnotherLoad) {
            // Forget comes before the load starts, so LoadStarted returns false: the load is not
            // that of our page.
            stopped.Forget();
            EXPECT_FALSE(stopped.LoadStarted());
        }
        EXPECT_EQ(stopped.Navigated(c.address), c.again);
    }
}

TEST(StoppedPageTest, OurPageIsShownOnceItsLoadStartsUntilTheNextLoad) {
    StoppedPage stopped;
    stopped.Ended("http://a/", "crashed");
    // Ended makes our page due, Show takes it from due to asked for, and the first LoadStarted
    // makes it showing. StandsIn already holds from Ended on, before anything is shown.
    EXPECT_TRUE(stopped.Due());
    EXPECT_TRUE(stopped.StandsIn());
    EXPECT_FALSE(stopped.Showing());

    EXPECT_TRUE(stopped.Show());
    EXPECT_FALSE(stopped.Due());
    EXPECT_FALSE(stopped.Showing());
    EXPECT_TRUE(stopped.LoadStarted());
    EXPECT_TRUE(stopped.Showing());

    // A second start belongs to some other load, so it returns false and ends the standing in.
    EXPECT_FALSE(stopped.LoadStarted());
    EXPECT_FALSE(stopped.StandsIn());
}

TEST(StoppedPageTest, NothingToShowOnceAnotherLoadHasStarted) {
    StoppedPage stopped;
    stopped.Ended("http://a/", "crashed");
    stopped.Forget();
    EXPECT_FALSE(stopped.Due());
    // With the stop forgotten, Show has nothing to give, and the load that follows is not taken
    // for ours.
    EXPECT_FALSE(stopped.Show());
    EXPECT_FALSE(stopped.LoadStarted());
}

}  // namespace
}  // namespace vistrel
