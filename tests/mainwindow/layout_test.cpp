// Fitting the controls to the client area.
#include <gtest/gtest.h>

#include <new>

#include "support/form_fixture.h"

namespace vistrel {
namespace {

using testing::FormUnderTest;

// Gives FormUnderTest a client area or a document, runs Form_Resize and reads back the places and
// box texts it leaves. Controls keep fixed margins to the client edges: at 800 by 600, NavCmd goes
// to 800 - 22 - 10 = 768 and the browser gets 800 - 15 = 785 by 600 - 110 = 490. A refused step is
// skipped alone and the later steps still run, while a bad_alloc from the browser's layout ends
// the resize.
TEST(LayoutTest, ClientAreaOf800By600) {
    FormUnderTest t;
    t.shell.scale_width = 800;
    t.shell.scale_height = 600;
    t.form.Form_Resize();
    const Form1& f = t.form;
    EXPECT_EQ(f.NavCmd.Left(), 768);
    EXPECT_EQ(f.TxtURL.Width(), 753);
    EXPECT_EQ(f.TxtURL.Left(), 7);
    EXPECT_EQ(f.WebBrowser1.Width(), 785);
    EXPECT_EQ(f.WebBrowser1.Height(), 490);
    EXPECT_EQ(f.WebBrowser1.Top(), 47 + 21 + 10);
    EXPECT_EQ(f.Label2.Top(), 574);
    EXPECT_EQ(f.Label2.Width(), 785);
    for (int i : {1, 3, 4}) EXPECT_EQ(f.Label1[i].Top(), 7 + 19 + 5) << i;
    // Nothing else moves.
    EXPECT_EQ(f.Label1[0].Top(), 30);
    EXPECT_EQ(f.CmndSnapShot.Left(), 724);
    EXPECT_EQ(f.BWidth.Left(), 491);
}

TEST(LayoutTest, TooLowClientAreaSkipsOnlyTheRefusedStep) {
    FormUnderTest t;
    t.shell.scale_width = 640;
    t.shell.scale_height = 100;
    t.form.Form_Resize();
    EXPECT_EQ(t.form.WebBrowser1.Height(), 489);  // 100 - 110 refused: keeps its height
    EXPECT_EQ(t.form.WebBrowser1.Width(), 625);
    EXPECT_EQ(t.form.Label2.Top(), 100 - 16 - 10);
    EXPECT_EQ(t.form.NavCmd.Left(), 640 - 22 - 10);
}

// The document's size wins over typed numbers even with Check2 ticked: 1024 and 768 are
// overwritten.
TEST(LayoutTest, SizeBoxesFollowTheDocumentWhateverCustomSize) {
    FormUnderTest t;
    t.form.Form_Resize();  // no document yet: boxes keep their texts
    EXPECT_EQ(t.form.BWidth.Text(), "");
    t.browser.document = ScrollSize{1200, 3000};
    t.form.Check2.SetValue(1);
    t.form.BWidth.SetText("1024");
    t.form.BHeight.SetText("768");
    t.form.Form_Resize();
    EXPECT_EQ(t.form.BWidth.Text(), "1200");
    EXPECT_EQ(t.form.BHeight.Text(), "3000");
}

// Only the errors a layout step raises as refusals are skipped; anything else leaves the layout
// and is reported as an error leaving a handler.
TEST(LayoutTest, AnErrorOtherThanARefusalIsNotSwallowed) {
    FormUnderTest t;
    t.browser.document = ScrollSize{1200, 3000};
    t.browser.layout = [](float, float) -> ScrollSize { throw std::bad_alloc(); };
    t.form.Form_Resize();
    ASSERT_EQ(t.shell.errors.size(), 1u);
    EXPECT_EQ(t.shell.errors[0].first, 440);
    EXPECT_EQ(t.form.BWidth.Text(), "");
}

TEST(LayoutTest, AnErrorOtherThanARefusalInAPageEventIsReported) {
    FormUnderTest t;
    t.browser.document = ScrollSize{1200, 3000};
    t.browser.layout = [](float, float) -> ScrollSize { throw std::bad_alloc(); };
    // Raised inside a signal handler, the same exception does not reach the test; it becomes one
    // entry in shell.errors.
    t.browser.signal_document_complete.emit();
    ASSERT_EQ(t.shell.errors.size(), 1u);
    EXPECT_EQ(t.shell.errors[0].first, 440);
}

}  // namespace
}  // namespace vistrel
