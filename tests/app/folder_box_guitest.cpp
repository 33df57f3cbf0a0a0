// The folder box on the real window: its icon opens the folder chooser, whose answer is typed
// into the box; the missing-folder message box, answered or closed with the window.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"
#include "support/gui/x11_keys.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppUnderTest;
using testing::RunUntil;

// The folder chooser's own window: GTK's dialog where no portal runs, as here.
GtkWidget* ChooserDialog(Gtk::Window& parent) {
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window) &&
            gtk_window_get_transient_for(GTK_WINDOW(window)) == parent.gobj()) {
            found = window;
        }
        g_object_unref(window);
    }
    return found;
}

std::string PathOf(GFile* file) {
    if (file == nullptr) return {};
    char* path = g_file_get_path(file);
    std::string text = path != nullptr ? path : "";
    g_free(path);
    g_object_unref(file);
    return text;
}

// Where no portal runs, the native chooser is GTK's chooser dialog, answered here as a user
// would. GTK 4.10 deprecates the dialog's calls along with it (for GtkFileDialog, which offers
// a test no dialog to answer), so these few take no deprecation warnings.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The chooser reads folders in the background: what it shows comes a moment later.
std::string CurrentFolder(GtkWidget* chooser) {
    return PathOf(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
}
std::string Chosen(GtkWidget* chooser) {
    return PathOf(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser)));
}
void Choose(GtkWidget* chooser, const fs::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr);
    g_object_unref(file);
}
void Respond(GtkWidget* chooser, int response) {
    gtk_dialog_response(GTK_DIALOG(chooser), response);
}
G_GNUC_END_IGNORE_DEPRECATIONS

TEST(FolderBoxGuiTest, TheIconOpensTheChooserAtTheBoxsFolderAndItsAnswerIsTyped) {
    AppUnderTest app;
    app.Start();
    const fs::path shots = app.home().Path() / "shots";
    fs::create_directory(shots);
    auto& box = dynamic_cast<Gtk::Entry&>(*app.window().WidgetOf(app.form().TxtFolder));
    ASSERT_EQ(box.get_icon_name(Gtk::Entry::IconPosition::SECONDARY), "folder-open-symbolic");

    // Twice: cancelled, then answered.
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        const std::string before = app.form().TxtFolder.Text();
        g_signal_emit_by_name(box.gobj(), "icon-press", GTK_ENTRY_ICON_SECONDARY);
        GtkWidget* chooser = nullptr;
        ASSERT_TRUE(
            RunUntil([&] { return (chooser = ChooserDialog(app.window())) != nullptr; }, 10s));
        EXPECT_TRUE(
            RunUntil([&] { return CurrentFolder(chooser) == app.form().TxtFolder.Text(); }, 5s))
            << CurrentFolder(chooser);
        if (answered) {
            // A choice made before the chooser has read its folder can be lost on a busy
            // machine: made again until it shows, as a user would click again.
            auto chosen_at = std::chrono::steady_clock::now() - 1s;
            ASSERT_TRUE(RunUntil(
                [&] {
                    if (Chosen(chooser) == shots.string()) return true;
                    if (std::chrono::steady_clock::now() - chosen_at > 200ms) {
                        Choose(chooser, shots);
                        chosen_at = std::chrono::steady_clock::now();
                    }
                    return false;
                },
                15s))
                << Chosen(chooser);
            Respond(chooser, GTK_RESPONSE_ACCEPT);
        } else {
            Respond(chooser, GTK_RESPONSE_CANCEL);
        }
        ASSERT_TRUE(RunUntil([&] { return app.window().OpenFolderChooser() == nullptr; }, 5s));
        EXPECT_EQ(app.form().TxtFolder.Text(), answered ? shots.string() : before);
        EXPECT_EQ(box.get_text().raw(), app.form().TxtFolder.Text());
    }
    EXPECT_TRUE(app.form().CmndSnapShot.Enabled());
}

// Drops `paths` on `box` as a file manager does: a list of files, handed to the box's drop
// target. Returns what the target answered; false when the box has none for files.
bool DropFiles(Gtk::Entry& box, const std::vector<std::string>& paths) {
    GSList* files = nullptr;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        files = g_slist_prepend(files, g_file_new_for_path(it->c_str()));
    }
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
    g_slist_free_full(files, g_object_unref);
    gboolean taken = FALSE;
    bool found = false;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(box.gobj()));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_DROP_TARGET(controller) &&
            gtk_drop_target_get_gtypes(GTK_DROP_TARGET(controller), nullptr) != nullptr) {
            gsize count = 0;
            const GType* types = gtk_drop_target_get_gtypes(GTK_DROP_TARGET(controller), &count);
            if (count == 1 && types[0] == GDK_TYPE_FILE_LIST) {
                g_signal_emit_by_name(controller, "drop", &value, 5.0, 5.0, &taken);
                found = true;
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    g_value_unset(&value);
    return found && taken;
}

TEST(FolderBoxGuiTest, AFolderDroppedOnTheBoxIsTypedIntoIt) {
    AppUnderTest app;
    app.Start();
    const fs::path dropped = app.home().Path() / "dropped";
    fs::create_directory(dropped);
    testing::WriteFileBytes(app.home().Path() / "picture.png", "a file");
    auto& box = dynamic_cast<Gtk::Entry&>(*app.window().WidgetOf(app.form().TxtFolder));
    const std::string before = app.form().TxtFolder.Text();

    // A file is no folder: refused, the box as it was.
    EXPECT_FALSE(DropFiles(box, {(app.home().Path() / "picture.png").string()}));
    EXPECT_EQ(app.form().TxtFolder.Text(), before);
    // A folder, first of several: typed in, on screen too.
    EXPECT_TRUE(DropFiles(box, {dropped.string(), (app.home().Path() / "picture.png").string()}));
    EXPECT_EQ(app.form().TxtFolder.Text(), dropped.string());
    EXPECT_EQ(box.get_text().raw(), dropped.string());
}

class MissingFolderGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.Start();
        app.form().TxtFolder.SetText(app.home().Path().string() + "/gone");
    }

    bool Closed() { return !GTK_IS_WINDOW(app.window().gobj()) || !app.window().get_visible(); }

    AppUnderTest app{true};
};

TEST_F(MissingFolderGuiTest, AfterOkTheFocusIsInTheFolderBox) {
    const std::string text = app.SnapshotAnsweringMessageBox(
        [](Gtk::MessageDialog& box) { box.response(Gtk::ResponseType::OK); });
    EXPECT_EQ(text, "Invalid Destination Folder Name\r\nNo such folder: " +
                        app.home().Path().string() + "/gone");
    Gtk::Widget* box = app.window().WidgetOf(app.form().TxtFolder);
    ASSERT_TRUE(RunUntil(
        [&] {
            Gtk::Widget* focus = app.window().get_focus();
            return focus != nullptr && (focus == box || focus->is_ancestor(*box));
        },
        3s));
    EXPECT_EQ(app.window().OpenMessageBox(), nullptr);
    EXPECT_FALSE(Closed());
    // The controls take input again.
    EXPECT_TRUE(app.window().get_child()->get_sensitive());
}

TEST_F(MissingFolderGuiTest, ClosingTheWindowWhileTheBoxIsOpenClosesBoth) {
    app.SnapshotAnsweringMessageBox([this](Gtk::MessageDialog&) {
        // As the window manager's close button does.
        ASSERT_TRUE(testing::AskToClose(app.window()));
    });
    EXPECT_EQ(app.window().OpenMessageBox(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return Closed(); }, 5s));
}

}  // namespace
}  // namespace vistrel
