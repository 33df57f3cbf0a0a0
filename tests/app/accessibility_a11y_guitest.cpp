// What a screen reader is told of the window's controls, read back through GTK's accessibility
// layer. These tests run with GTK_A11Y=test: GTK then keeps what it would tell the
// accessibility bus where its test functions read it (with GTK_A11Y=none it keeps nothing).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "support/gui/app_under_test.h"

namespace vistrel {
namespace {

using testing::AppUnderTest;

// Empty when the accessible property or relation holds what is expected, else what it holds.
std::string Mismatch(char* answer) {
    const std::string text = answer != nullptr ? answer : "";
    g_free(answer);
    return text;
}

TEST(AccessibilityGuiTest, EveryControlHasItsNameAndEachCaptionTitlesItsBox) {
    AppUnderTest app;
    app.Start();
    Form1& f = app.form();
    struct Case {
        const char* control;
        const Control* model;
        std::string own_name;  // empty: named by its caption
        const Label* caption;  // null: none
        std::string caption_text;
    };
    const std::vector<Case> cases = {
        {"TxtURL", &f.TxtURL, "Address", nullptr, ""},
        {"CboFileType", &f.CboFileType, "", &f.Label1[3], "File_Type"},
        {"CboJpegQuality", &f.CboJpegQuality, "", &f.Label1[4], "Quality"},
        {"CmndSnapShot", &f.CmndSnapShot, "Snapshot of the whole page", nullptr, ""},
        {"TxtFolder", &f.TxtFolder, "", &f.Label1[1], "Save_Path"},
        {"NavCmd", &f.NavCmd, "Navigate", nullptr, ""},
        {"BWidth", &f.BWidth, "", &f.Label1[0], "Doc_Width"},
        {"BHeight", &f.BHeight, "", &f.Label1[2], "Doc_Height"},
        {"Check1", &f.Check1, "Grab V.ScrollBar", nullptr, ""},
        {"Check2", &f.Check2, "Custom Img Size", nullptr, ""},
    };
    // The layer answers at all: a wrong text is told apart.
    ASSERT_NE(Mismatch(gtk_test_accessible_check_property(
                  GTK_ACCESSIBLE(app.window().WidgetOf(f.Label1[1])->gobj()),
                  GTK_ACCESSIBLE_PROPERTY_LABEL, "not its caption")),
              "")
        << "run with GTK_A11Y=test";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Gtk::Widget* widget = app.window().WidgetOf(*c.model);
        ASSERT_NE(widget, nullptr);
        auto* accessible = GTK_ACCESSIBLE(widget->gobj());
        if (!c.own_name.empty()) {
            EXPECT_EQ(Mismatch(gtk_test_accessible_check_property(
                          accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, c.own_name.c_str())),
                      "");
        } else {
            // Read besides the caption, a name of its own would be heard twice.
            EXPECT_FALSE(
                gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL));
        }
        if (c.caption == nullptr) {
            // A name besides its own would be read after it.
            EXPECT_FALSE(
                gtk_test_accessible_has_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY));
            continue;
        }
        Gtk::Widget* caption = app.window().WidgetOf(*c.caption);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(Mismatch(gtk_test_accessible_check_relation(
                      accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption->gobj(), nullptr)),
                  "");
        // A list's focus is on its inner button, which is read by the same caption.
        for (GtkWidget* part = gtk_widget_get_first_child(widget->gobj()); part != nullptr;
             part = gtk_widget_get_next_sibling(part)) {
            if (!GTK_IS_BUTTON(part)) continue;
            EXPECT_EQ(Mismatch(gtk_test_accessible_check_relation(
                          GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                          caption->gobj(), nullptr)),
                      "")
                << "inner button";
        }
        EXPECT_EQ(Mismatch(gtk_test_accessible_check_property(GTK_ACCESSIBLE(caption->gobj()),
                                                              GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                              c.caption_text.c_str())),
                  "");
    }
}

TEST(AccessibilityGuiTest, TheStatusLineIsAStatusRegionThatReadsWhatItShows) {
    AppUnderTest app;
    app.Start();
    Form1& f = app.form();
    struct Case {
        const char* control;
        const Control* model;
        GtkAccessibleRole role;
    };
    const std::vector<Case> cases = {
        {"Label2", &f.Label2, GTK_ACCESSIBLE_ROLE_STATUS},
        {"Label1(1)", &f.Label1[1], GTK_ACCESSIBLE_ROLE_LABEL},
        {"CmndSnapShot", &f.CmndSnapShot, GTK_ACCESSIBLE_ROLE_BUTTON},
        {"TxtFolder", &f.TxtFolder, GTK_ACCESSIBLE_ROLE_TEXT_BOX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Gtk::Widget* widget = app.window().WidgetOf(*c.model);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(widget->gobj()), c.role))
            << "role " << gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget->gobj()));
    }
    // What it says is what it shows, at each change.
    auto* status = GTK_ACCESSIBLE(app.window().WidgetOf(f.Label2)->gobj());
    for (const char* caption : {"Please wait...", "Ready !!!", "Failure !!!"}) {
        SCOPED_TRACE(caption);
        f.Label2.SetCaption(caption);
        EXPECT_EQ(Mismatch(gtk_test_accessible_check_property(status, GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                              caption)),
                  "");
    }
    // Its key is told to readers, and shown after the design's tooltip.
    EXPECT_EQ(Mismatch(gtk_test_accessible_check_property(
                  GTK_ACCESSIBLE(app.window().WidgetOf(f.CmndSnapShot)->gobj()),
                  GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS, "Control+S")),
              "");
    EXPECT_EQ(app.window().WidgetOf(f.CmndSnapShot)->get_tooltip_text(), "Vistrel !! (Ctrl+S)");
}

}  // namespace
}  // namespace vistrel
