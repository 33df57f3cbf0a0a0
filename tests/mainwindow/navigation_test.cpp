// Loading an address and the page events, over a fake browser.
#include <gtest/gtest.h>

#include "support/form_fixture.h"

namespace vistrel {
namespace {

using testing::FormUnderTest;

TEST(NavigationTest, EnterAndGoButtonLoadTheAddressAsTyped) {
    const std::string typed = "  www.exämple.org/päge?q=1 ";
    for (bool by_enter : {true, false}) {
        FormUnderTest t;
        t.form.TxtURL.SetText(typed);
        if (by_enter) {
            int key = 13;
            t.form.TxtURL.signal_key_press.emit(key);
            EXPECT_EQ(key, 13) << "the box still gets the key";
        } else {
            t.form.NavCmd.Click();
        }
        EXPECT_EQ(t.browser.dropped_caches, std::vector<std::string>{typed});
        EXPECT_EQ(t.browser.navigations, std::vector<std::string>{typed});
    }
}

TEST(NavigationTest, AnErrorLeavingAHandlerIsReportedAndTheWindowGoesOn) {
    FormUnderTest t;
    t.browser.refuse_navigation = true;
    t.form.NavCmd.Click();
    ASSERT_EQ(t.shell.errors.size(), 1u);
    EXPECT_EQ(t.shell.errors[0].first, 440);
    EXPECT_EQ(t.shell.errors[0].second, "the engine refused http://");
    // The next event is handled as usual.
    t.browser.refuse_navigation = false;
    t.form.TxtURL.SetText("file:///tmp/page.html");
    t.form.NavCmd.Click();
    EXPECT_EQ(t.browser.navigations.back(), "file:///tmp/page.html");
    EXPECT_EQ(t.shell.errors.size(), 1u);
}

TEST(NavigationTest, OtherKeysDoNothing) {
    FormUnderTest t;
    for (int key : {10, 32, 65, 27}) {
        int code = key;
        t.form.TxtURL.signal_key_press.emit(code);
        EXPECT_EQ(code, key);
    }
    EXPECT_TRUE(t.browser.navigations.empty());
}

TEST(NavigationTest, StatusTextGoesToTheStatusLineUnchanged) {
    FormUnderTest t;
    const std::string long_text(600, 'x');
    t.browser.signal_status_text_change.emit(long_text);
    EXPECT_EQ(t.form.Label2.Caption(), long_text);
    t.browser.signal_status_text_change.emit("");
    EXPECT_EQ(t.form.Label2.Caption(), "");
}

TEST(NavigationTest, EveryCompletedDocumentRefreshesScrollBarWidthAndSizeBoxes) {
    FormUnderTest t;
    t.browser.scroll_bar_width = 21;
    t.form.Check2.SetValue(1);
    t.form.BWidth.SetText("1024");
    t.form.BHeight.SetText("768");

    // No document with a body yet: the boxes keep their texts, the width is still taken.
    t.browser.signal_document_complete.emit();
    EXPECT_EQ(t.form.VscrlWidth, 21);
    EXPECT_EQ(t.form.BWidth.Text(), "1024");

    // A page and its frames: each completion rewrites both boxes; the last one wins.
    for (int height : {900, 1500, 3000}) {
        t.browser.document = ScrollSize{1200, height};
        t.browser.signal_document_complete.emit();
    }
    EXPECT_EQ(t.form.BWidth.Text(), "1200");
    EXPECT_EQ(t.form.BHeight.Text(), "3000");
}

}  // namespace
}  // namespace vistrel
