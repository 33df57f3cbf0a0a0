// The window on screen: every control where the design puts it, in tab order.
#include <gtest/gtest.h>

#include <vector>

#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"

namespace vistrel {
namespace {

using testing::AppUnderTest;

// Starts the app, then walks the layout's children and the expected control list in step, so
// sibling order stands for tab order; each widget's place, size and sensitivity is compared with
// what its own control reports.
TEST(MainWindowGuiTest, WidgetsStandWhereTheirControlsSayInTabOrder) {
    AppUnderTest app;
    app.Start();
    Form1& f = app.form();
    const std::vector<const Control*> tab_order = {
        &f.TxtURL,    &f.CboFileType, &f.CboJpegQuality, &f.CmndSnapShot, &f.TxtFolder, &f.Label2,
        &f.Label1[1], &f.Label1[3],   &f.Label1[4],      &f.WebBrowser1,  &f.NavCmd,    &f.BWidth,
        &f.BHeight,   &f.Label1[0],   &f.Label1[2],      &f.Check1,       &f.Check2};
    EXPECT_EQ(app.window().WidgetOf(f.Text1), nullptr) << "the start page's box is never shown";

    Gtk::Widget* layout = app.window().get_child();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(app.window().ScaleWidth(), 798);
    EXPECT_EQ(app.window().ScaleHeight(), 602);
    // Only the listed controls are matched against siblings, so an extra child after the last one
    // would go unnoticed.
    Gtk::Widget* child = layout->get_first_child();
    for (const Control* control : tab_order) {
        Gtk::Widget* widget = app.window().WidgetOf(*control);
        // Stops the test here, since the widget is dereferenced below.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(child, widget) << "out of tab order";
        // With fewer children than controls, this stays null and the remaining comparisons fail
        // instead of crashing.
        child = child != nullptr ? child->get_next_sibling() : nullptr;
        const Gtk::Allocation place = widget->get_allocation();
        // The cast drops any fraction, so positions are compared in whole pixels.
        EXPECT_EQ(place.get_x(), static_cast<int>(control->Left()));
        EXPECT_EQ(place.get_y(), static_cast<int>(control->Top()));
        // A theme may need a control a little larger than designed, never smaller.
        EXPECT_GE(place.get_width(), static_cast<int>(control->Width()));
        EXPECT_GE(place.get_height(), static_cast<int>(control->Height()));
        EXPECT_EQ(widget->get_sensitive(), control->Enabled());
    }
    // The view has exactly its layout size.
    const Gtk::Allocation view = app.window().WidgetOf(f.WebBrowser1)->get_allocation();
    // Equality, unlike the minimum in the loop: 783 by 492, from the 798 by 602 scale size checked
    // above.
    EXPECT_EQ(view.get_width(), 798 - 15);
    EXPECT_EQ(view.get_height(), 602 - 110);
    EXPECT_EQ(app.window().get_title(), "Vistrel !!");
}

}  // namespace
}  // namespace vistrel
