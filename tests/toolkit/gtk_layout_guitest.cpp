// The absolute layout against a real window.
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "controls/controls.h"
#include "support/gui/gui_wait.h"
#include "toolkit/gtk_layout.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;

// Uses a real window because sizes exist only once GTK has allocated them. The 400x300 default
// must survive a 1200x40000 child.
TEST(AbsoluteLayoutTest, PlacesAChildFarLargerThanTheWindowWithoutGrowingIt) {
    Control model;
    Gtk::Label label("label");
    Gtk::Window window;
    auto layout = std::make_unique<AbsoluteLayout>();
    window.set_default_size(400, 300);
    window.set_child(*layout);
    layout->Place(label, model,
                  AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
    model.Move(10, 20, 1200, 40000);
    window.present();
    // Allocation happens while the main loop runs, so wait for the height before reading other
    // sizes.
    ASSERT_TRUE(RunUntil([&] { return label.get_height() == 40000; }, 5s));
    EXPECT_EQ(label.get_width(), 1200);
    EXPECT_EQ(window.get_width(), 400);
    EXPECT_EQ(window.get_height(), 300);

    // With hide_by_opacity, hiding leaves the label mapped and only turns it fully transparent.
    model.SetVisible(false);
    EXPECT_EQ(label.get_opacity(), 0.0);
    EXPECT_TRUE(label.get_mapped());

    // The model outlives its container: changing it afterwards reaches nothing that is gone.
    window.unset_child();
    // The window lets go of the layout first, then the layout is destroyed while model and label
    // still live.
    layout.reset();
    model.Move(0, 0, 10, 10);
    model.SetVisible(true);
    EXPECT_EQ(label.get_parent(), nullptr);
}

}  // namespace
}  // namespace vistrel::testing
