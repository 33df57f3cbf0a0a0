/*
 * Places child widgets by the numbers in their control models. A model's appearance signal updates
 * the widget's state and queues an allocation, and the allocation then reads position and size
 * from the models afresh. A change of the container's own size is reported later, from an idle
 * callback, so that its handlers can move controls and so start the next allocation.
 */
#include "toolkit/gtk_layout.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "controls/controls.h"

namespace vistrel {

AbsoluteLayout::AbsoluteLayout() : Glib::ObjectBase("VistrelAbsoluteLayout") {
    set_overflow(Gtk::Overflow::HIDDEN);
}

AbsoluteLayout::~AbsoluteLayout() {
    // A pending idle callback would otherwise run on a destroyed container. GTK also needs the
    // children unparented before their parent is finalized.
    resize_idle_.disconnect();
    for (auto& child : children_) {
        child.follows.disconnect();
        child.widget->unparent();
    }
}

void AbsoluteLayout::Place(Gtk::Widget& child, Control& model, Placement placement) {
    // The handler below keeps its own copy of this entry, since a reference into children_ would
    // dangle once the vector grows. The copy's connection stays empty; only the stored entry can
    // disconnect.
    const Child entry{&child, &model, placement, {}};
    child.set_parent(*this);
    children_.push_back(entry);
    children_.back().follows = model.signal_appearance_changed.connect([this, entry] {
        Sync(entry);
        queue_allocate();
    });
    Sync(entry);
}

void AbsoluteLayout::Sync(const Child& child) {
    child.widget->set_sensitive(child.model->Enabled());
    if (child.placement.hide_by_opacity) {
        child.widget->set_opacity(child.model->Visible() ? 1.0 : 0.0);
        child.widget->set_can_target(child.model->Visible());
        child.widget->set_can_focus(child.model->Visible());
    } else {
        child.widget->set_visible(child.model->Visible());
    }
}

Gtk::SizeRequestMode AbsoluteLayout::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void AbsoluteLayout::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                   int& minimum_baseline, int& natural_baseline) const {
    // The window's size is the user's; children never make it grow.
    minimum = 0;
    natural = 0;
    minimum_baseline = -1;
    natural_baseline = -1;
}

void AbsoluteLayout::size_allocate_vfunc(int width, int height, int) {
    for (const auto& child : children_) {
        Gtk::Widget& widget = *child.widget;
        if (!widget.get_visible()) continue;
        int min_w = 0, nat_w = 0, min_h = 0, nat_h = 0, ignored = 0;
        // Exact-size children are measured too, though their minimums go unused, because GTK
        // expects a measure before each allocation.
        widget.measure(Gtk::Orientation::HORIZONTAL, -1, min_w, nat_w, ignored, ignored);
        widget.measure(Gtk::Orientation::VERTICAL, -1, min_h, nat_h, ignored, ignored);
        int w = static_cast<int>(std::lround(child.model->Width()));
        int h = static_cast<int>(std::lround(child.model->Height()));
        if (!child.placement.exact_size) {
            // A model height of 19 with a minimum of 24 gives 24. Left and top stay put, so the
            // child grows to the right and downwards.
            w = std::max(w, min_w);
            h = std::max(h, min_h);
        }
        const Gtk::Allocation allocation(static_cast<int>(std::lround(child.model->Left())),
                                         static_cast<int>(std::lround(child.model->Top())), w, h);
        widget.size_allocate(allocation, -1);
    }
    // The last size starts at -1, so the first allocation also counts as a change. Dropping the
    // idle callback still waiting merges a burst of resizes into one signal.
    if (width != last_width_ || height != last_height_) {
        last_width_ = width;
        last_height_ = height;
        // Handlers move controls, which must not happen while GTK is allocating.
        resize_idle_.disconnect();
        resize_idle_ = Glib::signal_idle().connect([this] {
            signal_resized.emit();
            return false;
        });
    }
}

}  // namespace vistrel
