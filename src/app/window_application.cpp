#include "app/window_application.h"

#include <glibmm/main.h>

#include <cstdlib>
#include <exception>
#include <utility>

#include "base/app_error.h"
#include "base/log.h"
#include "browsing/address.h"
#include "system/termination_signals.h"
#include "toolkit/gtk_notifications.h"
#include "toolkit/resources.h"

namespace vistrel {

namespace {

// Milliseconds.
constexpr unsigned kServiceIdleTime = 10000;

}  // namespace

Glib::RefPtr<Gtk::Application> CreateApplication() {
    auto application = Gtk::Application::create(kAppId, Gio::Application::Flags::HANDLES_OPEN);
    // The primary run only: GTK has started.
    application->signal_startup().connect([raw = application.get()] {
        RegisterIcons();
        AddSavedNoticeActions(*raw);
        // A run that the bus started for an action ends once it has been idle that long (GLib's
        // own wait for a service's first call), not at once after it: another click on the
        // notice may follow.
        if ((raw->get_flags() & Gio::Application::Flags::IS_SERVICE) ==
            Gio::Application::Flags::IS_SERVICE) {
            raw->set_inactivity_timeout(kServiceIdleTime);
        }
    });
    return application;
}

WindowSet::WindowSet(const Glib::RefPtr<Gtk::Application>& application)
    : application_(application) {
    application_->signal_window_removed().connect([this](Gtk::Window* window) { Forget(window); });
}

WindowSet::~WindowSet() {
    for (Entry& entry : entries_) entry.start_failure.Cancel();
}

void WindowSet::AnswerRequests() {
    application_->signal_activate().connect([this] { Open({}); });
    application_->signal_open().connect(
        [this](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
            for (const auto& file : files) Open(file->get_uri());
        });
}

void WindowSet::Open(const std::string& address) {
    Entry& entry = entries_.emplace_back();
    entry.window = std::make_unique<MainWindow>();
    MainWindow& window = *entry.window;
    application_->add_window(window);
    try {
        window.form().Form_Load();
    } catch (const AppError& error) {
        // Without its folder and start page the window has nothing to show.
        LogError(error, "ended start-up");
        status_ = EXIT_FAILURE;
        entry.start_failure = Job(
            window.ReportError(error),
            [this, &window](const std::exception_ptr&) { application_->remove_window(window); });
        return;
    }
    if (!address.empty()) {
        // As if typed into the address box and entered.
        window.form().TxtURL.SetText(address);
        window.form().NavCmd_Click();
    }
}

void WindowSet::CloseAll() {
    bool closing = false;
    for (Entry& entry : entries_) {
        // A window that has closed may be destroyed already (gtkmm 4.8) while its entry waits.
        MainWindow& window = *entry.window;
        if (GTK_IS_WINDOW(window.gobj()) && window.get_application()) {
            window.close();
            closing = true;
        }
    }
    if (!closing) application_->quit();
}

void WindowSet::Forget(Gtk::Window* window) {
    // Not at once: the window may be closing inside one of its own handlers.
    Glib::signal_idle().connect_once([this, window] {
        entries_.remove_if([window](const Entry& entry) { return entry.window.get() == window; });
    });
}

std::vector<std::string> ApplicationArguments(const std::string& program,
                                              const std::vector<std::string>& addresses,
                                              bool bus_activated) {
    std::vector<std::string> arguments{program};
    if (bus_activated) arguments.emplace_back("--gapplication-service");
    // GApplication takes an argument with a scheme as a URI as it stands; the one running may
    // have another working folder.
    for (const std::string& address : addresses) {
        arguments.push_back(AddressToUri(CommandLineAddress(address)));
    }
    return arguments;
}

int RunWindows(const std::string& program, const std::vector<std::string>& addresses,
               bool bus_activated) {
    const auto application = CreateApplication();
    WindowSet windows(application);
    windows.AnswerRequests();

    // Log-out, a closed terminal and Ctrl+C end the program as closing its windows does: a
    // snapshot under way finishes its picture first.
    const TerminationSignals termination([&windows] { windows.CloseAll(); });

    std::vector<std::string> arguments = ApplicationArguments(program, addresses, bus_activated);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int run_status = application->run(static_cast<int>(arguments.size()), argv.data());
    return windows.Status() != EXIT_SUCCESS ? windows.Status() : run_status;
}

}  // namespace vistrel
