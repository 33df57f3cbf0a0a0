#include <gtest/gtest.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/init.h>

#include <string>

#include "toolkit/resources.h"

namespace vistrel {
namespace {

// The icon must come from the program itself, not from an installed copy of it.
TEST(ResourcesGuiTest, RegisteredIconIsFoundInTheProgramsOwnBundle) {
    Gtk::init_gtkmm_internals();
    RegisterIcons();
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    ASSERT_TRUE(theme->has_icon(kAppId));
    for (int size : {16, 48, 128}) {
        auto icon = theme->lookup_icon(kAppId, size);
        ASSERT_TRUE(icon);
        auto file = icon->get_file();
        ASSERT_TRUE(file) << size;
        EXPECT_EQ(file->get_uri().rfind("resource:///org/vistrel/Vistrel/icons/", 0), 0u)
            << size << ": " << file->get_uri();
    }
}

}  // namespace
}  // namespace vistrel
