#pragma once

#include <gtkmm/application.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/task.h"

namespace vistrel {

// The program's application, one in a desktop session: it owns kAppId on the session bus, so a
// second start hands its request to the one running (GApplication's uniqueness), and the
// desktop's notification service reaches the saved notices' actions through it. Those actions
// are there from its start, also in a run that the bus started for them after the window that
// sent the notice closed (the D-Bus service file). Addresses come in through `open`, as URIs.
// Without a session bus it runs alone in its process. Nothing is connected yet to its
// `activate` and `open`.
Glib::RefPtr<Gtk::Application> CreateApplication();

// The windows of an application, each with its own form, state and start-up: `activate` opens
// one at the start page, `open` one at each address. A window that closes goes.
class WindowSet {
public:
    explicit WindowSet(const Glib::RefPtr<Gtk::Application>& application);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    // From now on, the application's `activate` opens a window at the start page and its `open`
    // one at each address.
    void AnswerRequests();
    // A new window after its start-up; then at `address` (a URI) unless that is empty.
    void Open(const std::string& address);
    // Closes every window as its close button does (a snapshot under way finishes its picture
    // first); with none open, ends the application.
    void CloseAll();
    // EXIT_FAILURE once a window's start-up has failed, else EXIT_SUCCESS.
    int Status() const { return status_; }

private:
    struct Entry {
        std::unique_ptr<MainWindow> window;
        // The report of a failed start-up, until it is answered.
        Job start_failure;
    };

    void Forget(Gtk::Window* window);

    Glib::RefPtr<Gtk::Application> application_;
    std::list<Entry> entries_;
    int status_ = 0;
};

// The arguments that hand the windows' share of a command line to the application: `addresses`
// (as typed, none for the start page) each as the URI its window loads, a relative file path
// taken in this process's working folder; `bus_activated`: GApplication's service mode.
std::vector<std::string> ApplicationArguments(const std::string& program,
                                              const std::vector<std::string>& addresses,
                                              bool bus_activated);

// Runs the windows of the command line: in the Vistrel already running when there is one (this
// process then ends at once), else here.
int RunWindows(const std::string& program, const std::vector<std::string>& addresses,
               bool bus_activated);

}  // namespace vistrel
