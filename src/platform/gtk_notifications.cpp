#include "platform/gtk_notifications.h"

#include <giomm/appinfo.h>
#include <giomm/notification.h>
#include <giomm/simpleaction.h>
#include <glibmm/convert.h>

namespace vistrel {

namespace {

constexpr char kOpenAction[] = "open-uri";

void OpenInDefaultProgram(const Glib::VariantBase& parameter) {
    const auto uri = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    try {
        Gio::AppInfo::launch_default_for_uri(uri);
    } catch (const Glib::Error& error) {
        // The user clicked and nothing opened: say why where it can be seen.
        g_warning("Cannot open %s: %s", uri.c_str(), error.what());
    }
}

void AddOpenAction(Gio::Application& application) {
    if (application.has_action(kOpenAction)) return;
    auto action = Gio::SimpleAction::create(kOpenAction, Glib::VARIANT_TYPE_STRING);
    action->signal_activate().connect(&OpenInDefaultProgram);
    application.add_action(action);
}

}  // namespace

void SendSavedNotice(Gio::Application& application, const SavedNotice& notice) {
    // Without a session bus GIO has nowhere to send it (and complains).
    if (!application.is_registered() || !application.get_dbus_connection()) return;
    AddOpenAction(application);
    const std::string action = std::string("app.") + kOpenAction;
    const auto target = [](const std::string& path) {
        return Glib::Variant<Glib::ustring>::create(Glib::filename_to_uri(path));
    };
    try {
        auto notification = Gio::Notification::create(notice.title);
        notification->set_body(notice.body);
        notification->set_default_action_variant(action, target(notice.picture));
        notification->add_button_variant("Open Picture", action, target(notice.picture));
        notification->add_button_variant("Open Folder", action, target(notice.folder));
        application.send_notification("saved", notification);
    } catch (const Glib::Error&) {
        // A path that makes no file address: the picture is saved all the same.
    }
}

}  // namespace vistrel
