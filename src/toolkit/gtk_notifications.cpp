/*
 * Sends the desktop notification for a saved picture and carries out what its buttons ask for. A
 * click comes back as an application action with the picture's path as its parameter, which either
 * opens the picture or has the file manager show it over D-Bus. Failures from both go to one
 * receiver shared by the whole process, which each sent notice replaces. The actions do not depend
 * on the notice that named them, so they also work in a run that sent none.
 */
#include "toolkit/gtk_notifications.h"

#include <giomm/appinfo.h>
#include <giomm/notification.h>
#include <giomm/simpleaction.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include <memory>
#include <string>
#include <utility>

#include "system/folder_showing.h"

namespace vistrel {

// Calls `answer` exactly once: before returning when the path makes no URI or there is no bus,
// otherwise later from the main loop. Callers must cope with both.
void ShowItemInFileManager(GDBusConnection* bus, const std::string& item,
                           std::function<void(const std::string& failure)> answer) {
    std::string uri;
    try {
        uri = Glib::filename_to_uri(item);
    } catch (const Glib::Error& error) {
        answer(error.what());
        return;
    }
    if (bus == nullptr) {
        answer("no session bus");
        return;
    }
    // Passing the builder to g_variant_new ends it and takes its contents, so it needs no
    // clearing. That is why both early returns come before it is initialized.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.c_str());
    // Owned by the call until its answer comes.
    auto pending = std::make_unique<std::function<void(const std::string&)>>(std::move(answer));
    // The call waits at most 10000 milliseconds; running out of time arrives in the callback as an
    // error like any other.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the function released to the call, so it is freed when the callback ends.
            const std::unique_ptr<std::function<void(const std::string&)>> done(
                static_cast<std::function<void(const std::string&)>*>(data));
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // The reply's content is not used; that it came without an error is the success.
            if (reply != nullptr) g_variant_unref(reply);
            const std::string failure = error != nullptr ? error->message : "";
            if (error != nullptr) g_error_free(error);
            (*done)(failure);
        },
        pending.release());
}

namespace {

constexpr char kOpenAction[] = "open-uri";
constexpr char kShowInFolderAction[] = "show-in-folder";

using CannotOpen = std::function<void(const std::string&)>;

// Where the user learns that a click opened nothing: the message of the window that sent the
// last notice, else the terminal.
struct OpenFailureReceiver {
    // Only compared as an identity, never dereferenced.
    const void* receiver = nullptr;
    CannotOpen report;
};

OpenFailureReceiver& CannotOpenReport() {
    static OpenFailureReceiver receiver;
    return receiver;
}

void Report(const std::string& message) {
    // An empty function means that no window is listening, as at start-up or after
    // ForgetOpenFailureReceiver.
    if (CannotOpenReport().report) {
        CannotOpenReport().report(message);
    } else {
        g_warning("%s", message.c_str());
    }
}

std::string PathParameter(const Glib::VariantBase& parameter) {
    // The cast throws for any type but a string. Both actions declare a string parameter, so GIO
    // does not activate them with another type.
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

// Empty when it opened, else why not.
std::string OpenInDefaultProgram(const std::string& path) {
    try {
        Gio::AppInfo::launch_default_for_uri(Glib::filename_to_uri(path));
        return {};
    } catch (const Glib::Error& error) {
        return error.what();
    }
}

GDBusConnection* SessionBus() {
    // Without a default application the result is null, which ShowItemInFileManager answers with
    // "no session bus".
    GApplication* application = g_application_get_default();
    return application != nullptr ? g_application_get_dbus_connection(application) : nullptr;
}

}  // namespace

void AddSavedNoticeActions(Gio::Application& application) {
    // Runs at each notice as well as at start-up; the first pair of actions stays.
    if (application.has_action(kOpenAction)) return;
    auto open = Gio::SimpleAction::create(kOpenAction, Glib::VARIANT_TYPE_STRING);
    open->signal_activate().connect([](const Glib::VariantBase& parameter) {
        const std::string path = PathParameter(parameter);
        const std::string failure = OpenInDefaultProgram(path);
        if (!failure.empty()) Report("Cannot open " + path + "\r\n" + failure);
    });
    application.add_action(open);

    auto show = Gio::SimpleAction::create(kShowInFolderAction, Glib::VARIANT_TYPE_STRING);
    // A plain pointer, because the application owns the action: a counted reference held in its
    // handler would keep both alive for good.
    Gio::Application* const owner = &application;
    show->signal_activate().connect([owner](const Glib::VariantBase& parameter) {
        const std::string picture = PathParameter(parameter);
        // "/home/pics/a.bmp" gives "/home/pics", the folder to open when the picture itself cannot
        // be shown.
        const std::string folder = Glib::path_get_dirname(picture);
        const auto show_item = [owner](const std::string& item,
                                       std::function<void(const std::string&)> answer) {
            // A run that the bus started for this action ends once idle: it waits for the file
            // manager's answer, and for opening the folder instead.
            owner->hold();
            ShowItemInFileManager(SessionBus(), item,
                                  [owner, answer = std::move(answer)](const std::string& failure) {
                                      answer(failure);
                                      // Matches the one hold above, since the answer comes exactly
                                      // once. It follows answer(failure), so that whatever the
                                      // answer starts still runs while the application is held.
                                      owner->release();
                                  });
        };
        ShowPictureInFolder(
            picture, folder,
            FolderOpeners{.show_item = show_item, .open_folder = &OpenInDefaultProgram}, &Report);
    });
    application.add_action(show);
}

void ForgetOpenFailureReceiver(const void* receiver) {
    // After window A and then window B have sent notices, A's call changes nothing, as B is the
    // receiver by then.
    if (CannotOpenReport().receiver == receiver) CannotOpenReport() = OpenFailureReceiver{};
}

void SendSavedNotice(Gio::Application& application, const SavedNotice& notice, const void* receiver,
                     std::function<void(const std::string& message)> cannot_open) {
    // Without a session bus GIO has nowhere to send it (and complains).
    if (!application.is_registered() || !application.get_dbus_connection()) return;
    AddSavedNoticeActions(application);
    // Set before sending, so that a click on the new notice already finds its own receiver.
    CannotOpenReport() = OpenFailureReceiver{receiver, std::move(cannot_open)};
    // Notifications name application actions with the "app." prefix, while the action itself is
    // added without it: "app.open-uri" activates "open-uri".
    const std::string open = std::string("app.") + kOpenAction;
    const std::string show = std::string("app.") + kShowInFolderAction;
    const auto target = [](const std::string& path) {
        // Checked here, where a failure loses only the notice.
        Glib::filename_to_uri(path);
        // The path travels as plain text, not as the URI just tried, because the actions convert
        // it themselves.
        return Glib::Variant<Glib::ustring>::create(path);
    };
    try {
        auto notification = Gio::Notification::create(notice.title);
        notification->set_body(notice.body);
        notification->set_default_action_variant(open, target(notice.picture));
        notification->add_button_variant("Open Picture", open, target(notice.picture));
        notification->add_button_variant("Open Folder", show, target(notice.picture));
        // The fixed id "saved" is what makes a new notice replace the one before it.
        application.send_notification("saved", notification);
    } catch (const Glib::Error&) {
        // A path that makes no file address: the picture is saved all the same.
    }
}

}  // namespace vistrel
