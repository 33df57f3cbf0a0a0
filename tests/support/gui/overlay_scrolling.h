#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/settings.h>

namespace vistrel::testing {

// Sets gtk-overlay-scrolling, the desktop's choice between scroll bars that overlay the content
// and classic ones beside it, for one scope, and puts back what it was: the setting is
// process-wide, and later tests in the same process expect the default.
class OverlayScrolling {
public:
    explicit OverlayScrolling(bool overlay)
        : settings_(Gtk::Settings::get_default()),
          was_(settings_->property_gtk_overlay_scrolling().get_value()) {
        settings_->property_gtk_overlay_scrolling() = overlay;
    }
    ~OverlayScrolling() { settings_->property_gtk_overlay_scrolling() = was_; }
    OverlayScrolling(const OverlayScrolling&) = delete;
    OverlayScrolling& operator=(const OverlayScrolling&) = delete;

private:
    Glib::RefPtr<Gtk::Settings> settings_;
    bool was_;
};

}  // namespace vistrel::testing
