// Which navigations the engine may make while the page's own are held.
#include "engine/webkit_page_navigations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

using Kind = PageNavigations::Kind;

TEST(PageNavigationsTest, WhileHeldOnlyOurNavigationItsRedirectsAndAllowedFramesGo) {
    struct Case {
        const char* name;
        bool held;
        bool own_pending;  // our navigation to http://a/ asked for, not yet committed
        Kind kind;
        std::string target;
        bool redirect;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"not held: the page goes where it likes", false, false, Kind::kNavigation, "http://x/",
         false, true},
        {"not held: new windows too", false, false, Kind::kNewWindow, "http://x/", false, true},
        {"held: the page's own navigation", true, false, Kind::kNavigation, "http://x/", false,
         false},
        {"held: a new window", true, true, Kind::kNewWindow, "http://a/", false, false},
        {"held: our navigation", true, true, Kind::kNavigation, "http://a/", false, true},
        {"held: our navigation as the engine spells it", true, true, Kind::kNavigation,
         "http://a/index.html", false, true},
        {"held: a redirect of ours", true, true, Kind::kNavigation, "http://b/", true, true},
        {"held: a redirect once ours has committed", true, false, Kind::kNavigation, "http://b/",
         true, false},
        {"held: an allowed frame", true, false, Kind::kNavigation, "http://frame/", false, true},
        {"held: anything else the engine asks (a response)", true, false, Kind::kOther, "http://x/",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageNavigations navigations;
        navigations.Hold(c.held);
        navigations.AllowFrame("http://frame/");
        if (c.own_pending) {
            navigations.Start("http://a/");
            navigations.AlsoSpelled("http://a/index.html");
        }
        EXPECT_EQ(navigations.Allows(c.kind, c.target, c.redirect), c.allowed);
    }
}

// An allowance is used up by the first navigation that matches it, so the second asking for the
// same address is refused.
TEST(PageNavigationsTest, AnAllowedFrameLoadsOnceAndReleasingForgetsTheFrames) {
    PageNavigations navigations;
    navigations.Hold(true);
    navigations.AllowFrame("http://frame/");
    EXPECT_TRUE(navigations.Allows(Kind::kNavigation, "http://frame/", false));
    EXPECT_FALSE(navigations.Allows(Kind::kNavigation, "http://frame/", false));

    // This allowance is never used before the release, so the refusal below can only come from
    // Hold(false) having dropped it.
    navigations.AllowFrame("http://frame/");
    navigations.Hold(false);
    navigations.Hold(true);
    EXPECT_FALSE(navigations.Allows(Kind::kNavigation, "http://frame/", false));
}

// The commit ends the pending state, and with it the permission: the same address that Start was
// given is refused afterwards, since the hold is still on.
TEST(PageNavigationsTest, OurNavigationEndsAtItsCommit) {
    PageNavigations navigations;
    navigations.Hold(true);
    navigations.Start("http://a/");
    EXPECT_TRUE(navigations.OwnPending());
    EXPECT_EQ(navigations.OwnAddress(), "http://a/");
    navigations.Committed();
    EXPECT_FALSE(navigations.OwnPending());
    EXPECT_FALSE(navigations.Allows(Kind::kNavigation, "http://a/", false));
}

// RefusedFor names our pending address only when about:blank commits in place of a different one.
// A blank page that we asked for, or one that commits with nothing of ours pending, gives nullopt.
TEST(PageNavigationsTest, ABlankPageInPlaceOfOurAddressIsARefusal) {
    struct Case {
        const char* name;
        std::vector<std::string> own;  // empty: no navigation of ours pending
        std::string committed;
        std::optional<std::string> refused;
    };
    const std::vector<Case> cases = {
        {"blank in place of ours",
         {"http://127.0.0.1:6000/"},
         "about:blank",
         "http://127.0.0.1:6000/"},
        {"blank asked for", {"about:blank"}, "about:blank", std::nullopt},
        {"ours committed", {"http://a/"}, "http://a/", std::nullopt},
        {"the page's own blank page", {}, "about:blank", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageNavigations navigations;
        if (!c.own.empty()) navigations.Start(c.own.front());
        EXPECT_EQ(navigations.RefusedFor(c.committed), c.refused);
    }
}

}  // namespace
}  // namespace vistrel
