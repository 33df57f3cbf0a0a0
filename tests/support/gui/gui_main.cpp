// Entry of the display tests: GTK is started once, on the main thread, before any test runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    setenv("GSK_RENDERER", "cairo", 1);
    setenv("GTK_A11Y", "none", 0);
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();
    return RUN_ALL_TESTS();
}
