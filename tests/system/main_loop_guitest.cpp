// The tests' bounded wait on the main loop keeps its bound when a dialog runs a loop of its own
// inside it.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/gui/gui_wait.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int Elapsed(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The dialogs shown now (windows that belong to another window).
int ShownDialogs() {
    int shown = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_transient_for(window) != nullptr &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            ++shown;
        }
    }
    g_list_free(toplevels);
    return shown;
}

void CloseDialogs() {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_transient_for(window) != nullptr) gtk_window_close(window);
    }
    g_list_free(toplevels);
}

// A message box as the program's window shows one: modal, waiting in its own loop.
void RunMessageBox(Gtk::Window& parent) {
    Gtk::MessageDialog dialog(parent, "A question nobody answers", false, Gtk::MessageType::OTHER,
                              Gtk::ButtonsType::OK, true);
    auto loop = Glib::MainLoop::create();
    dialog.signal_response().connect([&loop](int) { loop->quit(); });
    dialog.show();
    loop->run();
}

TEST(MainLoopTest, ABoundedWaitEndsInTimeWhateverDialogOpensInsideIt) {
    struct Case {
        const char* name;
        // Opens a dialog from a handler that runs during the wait; the dialog's loop holds it.
        std::function<void(Gtk::Window& parent)> open;
    };
    const Case cases[] = {
        {"a message box",
         [](Gtk::Window& parent) {
             Glib::signal_timeout().connect_once([&parent] { RunMessageBox(parent); }, 100);
         }},
        // GTK's print dialog, run as the engine runs it for a page that asks to print (where a
        // desktop portal is found, the engine goes through it instead).
        {"a print dialog",
         [](Gtk::Window& parent) {
             Glib::signal_timeout().connect_once(
                 [&parent] {
                     GtkWidget* dialog = gtk_print_unix_dialog_new("Print", parent.gobj());
                     GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
                     g_signal_connect_swapped(dialog, "response", G_CALLBACK(g_main_loop_quit),
                                              loop);
                     gtk_window_present(GTK_WINDOW(dialog));
                     g_main_loop_run(loop);
                     g_main_loop_unref(loop);
                     gtk_window_destroy(GTK_WINDOW(dialog));
                 },
                 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Window parent;
        parent.set_default_size(400, 300);
        parent.present();
        c.open(parent);

        bool dialog_seen = false;
        auto look = Glib::signal_timeout().connect(
            [&] {
                dialog_seen = dialog_seen || ShownDialogs() > 0;
                return true;
            },
            50);
        // A person who answers after 8 s, so that a held wait shows as one that took too long.
        auto person = Glib::signal_timeout().connect(
            [] {
                CloseDialogs();
                return true;
            },
            8000);
        const auto start = Clock::now();
        EXPECT_FALSE(IterateUntil([] { return false; }, 3s));
        const int took = Elapsed(start);
        look.disconnect();
        person.disconnect();
        EXPECT_TRUE(dialog_seen) << "no dialog opened during the wait";
        // The bound, with room for a slow machine; a held wait lasts until a person answers.
        EXPECT_LT(took, 3000 + 1500);
        EXPECT_GE(took, 3000);
        IterateUntil([] { return ShownDialogs() == 0; }, 2s);
        EXPECT_EQ(ShownDialogs(), 0);
    }
}

// A wait that itself runs inside a dialog's loop leaves that dialog alone.
TEST(MainLoopTest, ADialogOpenBeforeTheWaitStays) {
    Gtk::Window parent;
    parent.present();
    bool shown_after = false;
    int took = 0;
    Glib::signal_timeout().connect_once(
        [&] {
            const auto start = Clock::now();
            IterateUntil([] { return false; }, 500ms);
            took = Elapsed(start);
            shown_after = ShownDialogs() == 1;
            // Done: the test answers it.
            CloseDialogs();
        },
        200);
    RunMessageBox(parent);
    EXPECT_TRUE(shown_after) << "the wait closed a dialog that was open before it";
    EXPECT_GE(took, 500);
}

}  // namespace
}  // namespace vistrel::testing
