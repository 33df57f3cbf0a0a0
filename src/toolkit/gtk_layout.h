#pragma once

#include <gtkmm/widget.h>

#include <vector>

#include "toolkit/gtk_focus_chain.h"

namespace vistrel {

class Control;

// A container that puts each child exactly where its control model says, in pixels of the
// client area, and never asks the window to grow for it: a child may be far larger than the
// window (the browser view during a capture) and is clipped to the container. Tab follows the
// focus chain it is given.
class AbsoluteLayout : public FocusChainClass, public Gtk::Widget {
public:
    struct Placement {
        // Allocate exactly the model's size even below the child's minimum (the browser view).
        bool exact_size = false;
        // Hide by making the child transparent and deaf to input instead of unmapping it, so
        // that a hidden browser view still lays out and draws.
        bool hide_by_opacity = false;
    };

    AbsoluteLayout();
    ~AbsoluteLayout() override;

    // Adds `child` (owned by the caller, who keeps it alive as long as this container) at the
    // place `model` holds, and follows the model's later changes.
    void Place(Gtk::Widget& child, Control& model, Placement placement);
    void Place(Gtk::Widget& child, Control& model) { Place(child, model, Placement{}); }

    // Raised when the allocated size of the container (the client area) has changed.
    sigc::signal<void()> signal_resized;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Child {
        Gtk::Widget* widget;
        Control* model;
        Placement placement;
        // Cut when the container goes, which its model may outlive.
        sigc::connection follows;
    };
    void Sync(const Child& child);

    std::vector<Child> children_;
    sigc::connection resize_idle_;
    int last_width_ = -1;
    int last_height_ = -1;
};

}  // namespace vistrel
