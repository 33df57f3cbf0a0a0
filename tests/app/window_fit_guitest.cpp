// The window as designed on this toolkit's fonts: each control's text fits the place the
// design gives it, so nothing runs under its neighbour or past the window's edge.
#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include <string>
#include <vector>

#include "support/gui/app_under_test.h"

namespace vistrel {
namespace {

using testing::AppUnderTest;

TEST(WindowFitGuiTest, EveryControlFitsItsDesignedPlace) {
    AppUnderTest app;
    app.Start();
    Form1& f = app.form();
    struct Case {
        const char* name;
        const Control* control;
    };
    const std::vector<Case> cases = {
        {"TxtURL", &f.TxtURL},
        {"CboFileType", &f.CboFileType},
        {"CboJpegQuality", &f.CboJpegQuality},
        {"CmndSnapShot", &f.CmndSnapShot},
        {"TxtFolder", &f.TxtFolder},
        {"Label1(1)", &f.Label1[1]},
        {"Label1(3)", &f.Label1[3]},
        {"Label1(4)", &f.Label1[4]},
        {"NavCmd", &f.NavCmd},
        {"BWidth", &f.BWidth},
        {"BHeight", &f.BHeight},
        {"Label1(0)", &f.Label1[0]},
        {"Label1(2)", &f.Label1[2]},
        {"Check1", &f.Check1},
        {"Check2", &f.Check2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Widget* widget = app.window().WidgetOf(*c.control);
        ASSERT_NE(widget, nullptr);
        int min_width = 0, min_height = 0, natural = 0, baseline = 0;
        widget->measure(Gtk::Orientation::HORIZONTAL, -1, min_width, natural, baseline, baseline);
        widget->measure(Gtk::Orientation::VERTICAL, -1, min_height, natural, baseline, baseline);
        // What the control needs for its text is within its designed size, which it is given.
        EXPECT_LE(min_width, static_cast<int>(c.control->Width()));
        EXPECT_LE(min_height, static_cast<int>(c.control->Height()));
        EXPECT_EQ(widget->get_allocated_width(), static_cast<int>(c.control->Width()));
        EXPECT_EQ(widget->get_allocated_height(), static_cast<int>(c.control->Height()));
    }
    // The go button ends inside the window.
    Gtk::Widget* go = app.window().WidgetOf(f.NavCmd);
    EXPECT_LE(go->get_allocation().get_x() + go->get_allocated_width(),
              app.window().get_child()->get_allocated_width());

    // A six-digit size shows whole in the size boxes' text area.
    for (const Control* box : {&f.BWidth, &f.BHeight}) {
        auto* entry = dynamic_cast<Gtk::Entry*>(app.window().WidgetOf(*box));
        ASSERT_NE(entry, nullptr);
        Gtk::Widget* text = entry->get_first_child();
        ASSERT_NE(text, nullptr);
        int text_width = 0, text_height = 0;
        text->create_pango_layout("150000")->get_pixel_size(text_width, text_height);
        EXPECT_LE(text_width, text->get_allocated_width()) << "150000 in a size box";
    }
}

}  // namespace
}  // namespace vistrel
