#include "app/main_window.h"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>

#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "engine/webkit_window_session.h"
#include "system/async_wait.h"
#include "toolkit/gtk_accessibility.h"
#include "toolkit/gtk_address_keys.h"
#include "toolkit/gtk_compact_style.h"
#include "toolkit/gtk_controls.h"
#include "toolkit/gtk_dialog_answer.h"
#include "toolkit/gtk_folder_box.h"
#include "toolkit/gtk_notifications.h"
#include "toolkit/gtk_window_keys.h"
#include "toolkit/resources.h"

namespace vistrel {

namespace {

// Designed client area.
constexpr int kDesignWidth = 798;
constexpr int kDesignHeight = 602;

}  // namespace

std::string ErrorReportText(const AppError& error) {
    std::string text = "Error " + std::to_string(error.Number()) + ":\n\n" + error.Description();
    if (!error.Cause().empty()) text += "\n" + error.Cause();
    return text;
}

MainWindow::MainWindow(MessageSink message_sink)
    : message_sink_(std::move(message_sink)),
      browser_(WindowNetworkSession()),
      form_(browser_, *this) {
    set_title("Vistrel !!");
    set_icon_name(kAppId);
    set_default_size(kDesignWidth, kDesignHeight);
    set_resizable(true);
    layout_.add_css_class(kCompactFormClass);
    UseCompactStyle(*this);

    BindTextBox(txt_url_, form_.TxtURL);
    BindComboBox(cbo_file_type_, form_.CboFileType);
    BindComboBox(cbo_jpeg_quality_, form_.CboJpegQuality);
    BindButton(cmnd_snapshot_, form_.CmndSnapShot, LoadPicture("snapshot.png"));
    BindTextBox(txt_folder_, form_.TxtFolder);
    BindLabel(label2_, form_.Label2);
    // A status region: readers announce its changes ("Please wait...", "Ready !!!") without the
    // focus going there. The role can be set only before the label is first shown.
    label2_.property_accessible_role() = Gtk::Accessible::Role::STATUS;
    // Its name is what it shows. GTK 4.8 names a label by its text itself; later versions read
    // the text another way and leave the name unset, which a status region is announced by.
    NameForReaders(label2_, label2_.get_text());
    label2_.property_label().signal_changed().connect(
        [this] { NameForReaders(label2_, label2_.get_text()); });
    // A long address under the pointer ends in an ellipsis rather than past the window.
    label2_.set_ellipsize(Pango::EllipsizeMode::END);
    for (std::size_t i = 0; i < label1_.size(); ++i) BindLabel(label1_[i], form_.Label1[i]);
    BindButton(nav_cmd_, form_.NavCmd, LoadPicture("navigate.png"));
    cmnd_snapshot_.add_css_class(kPictureButtonClass);
    nav_cmd_.add_css_class(kPictureButtonClass);
    BindTextBox(bwidth_, form_.BWidth);
    BindTextBox(bheight_, form_.BHeight);
    BindCheckBox(check1_, form_.Check1);
    BindCheckBox(check2_, form_.Check2);

    // Names for screen readers: each caption titles its box, the picture buttons are named by
    // what they do, the address box (with no caption) by what it holds.
    CaptionForReaders(txt_folder_, label1_[1]);
    CaptionForReaders(cbo_file_type_, label1_[3]);
    CaptionForReaders(cbo_jpeg_quality_, label1_[4]);
    CaptionForReaders(bwidth_, label1_[0]);
    CaptionForReaders(bheight_, label1_[2]);
    NameForReaders(cmnd_snapshot_, form_.CmndSnapShot.AccessibleName());
    NameForReaders(nav_cmd_, form_.NavCmd.AccessibleName());
    KeysForReaders(cmnd_snapshot_, "Control+S");
    NameForReaders(txt_url_, "Address");
    NameForReaders(check1_, form_.Check1.Caption());
    NameForReaders(check2_, form_.Check2.Caption());

    // Children in tab order; labels take no focus.
    Place(txt_url_, form_.TxtURL);
    Place(cbo_file_type_, form_.CboFileType);
    Place(cbo_jpeg_quality_, form_.CboJpegQuality);
    Place(cmnd_snapshot_, form_.CmndSnapShot);
    Place(txt_folder_, form_.TxtFolder);
    Place(label2_, form_.Label2);
    Place(label1_[1], form_.Label1[1]);
    Place(label1_[3], form_.Label1[3]);
    Place(label1_[4], form_.Label1[4]);
    Place(browser_.Widget(), browser_,
          AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
    Place(nav_cmd_, form_.NavCmd);
    Place(bwidth_, form_.BWidth);
    Place(bheight_, form_.BHeight);
    Place(label1_[0], form_.Label1[0]);
    Place(label1_[2], form_.Label1[2]);
    Place(check1_, form_.Check1);
    Place(check2_, form_.Check2);
    // The designed tab order; the browser view is no tab stop.
    layout_.SetFocusChain({&txt_url_, &cbo_file_type_, &cbo_jpeg_quality_, &cmnd_snapshot_,
                           &txt_folder_, &nav_cmd_, &bwidth_, &bheight_, &check1_, &check2_});
    set_child(layout_);
    FocusAddressOnKeys(*this, txt_url_);
    std::vector<WindowKeyAction> keys;
    keys.reserve(kWindowKeys.size());
    for (const WindowKey& key : kWindowKeys) {
        keys.emplace_back(key.trigger, [this, command = key.command] { OnWindowKey(command); });
    }
    AddWindowKeys(*this, keys);
    AddFolderChooserIcon(txt_folder_, [this] { form_.TxtFolder_IconPress(); });
    AcceptDroppedFolders(txt_folder_,
                         [this](const std::string& path) { return form_.TxtFolder_Drop(path); });

    layout_.signal_resized.connect([this] { form_.Form_Resize(); });
    signal_close_request().connect(sigc::mem_fun(*this, &MainWindow::OnCloseRequest), false);
    form_.signal_capture_finished.connect([this] {
        if (close_pending_) CloseWhenFree();
    });
}

MainWindow::~MainWindow() {
    // The handlers' jobs use the widgets, which go before the form does.
    CancelWork();
    ForgetOpenFailureReceiver(this);
    // Closing may have destroyed the GTK window already; its child then went with it.
    if (GTK_IS_WINDOW(gobj())) unset_child();
}

void MainWindow::Place(Gtk::Widget& widget, Control& control, AbsoluteLayout::Placement placement) {
    layout_.Place(widget, control, placement);
    widgets_[&control] = &widget;
}

Gtk::Widget* MainWindow::WidgetOf(const Control& control) {
    const auto found = widgets_.find(&control);
    return found == widgets_.end() ? nullptr : found->second;
}

float MainWindow::ScaleWidth() const {
    const int width = layout_.get_width();
    return static_cast<float>(width > 0 ? width : kDesignWidth);
}

float MainWindow::ScaleHeight() const {
    const int height = layout_.get_height();
    return static_cast<float>(height > 0 ? height : kDesignHeight);
}

class MainWindow::OpenBox {
public:
    OpenBox(MainWindow& window, Gtk::MessageDialog& box) : window_(window), box_(box) {
        if (window_.open_boxes_.empty())
            window_.controls_took_input_ = window_.layout_.get_sensitive();
        window_.open_boxes_.push_back(&box_);
        window_.layout_.set_sensitive(false);
    }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
    ~OpenBox() {
        std::erase(window_.open_boxes_, &box_);
        box_.hide();
        if (window_.open_boxes_.empty())
            window_.layout_.set_sensitive(window_.controls_took_input_);
    }

private:
    MainWindow& window_;
    Gtk::MessageDialog& box_;
};

Task<void> MainWindow::MessageBox(std::string text, MessageIcon icon) {
    if (message_sink_) {
        message_sink_(text, icon);
        co_return;
    }
    const Gtk::MessageType type =
        icon == MessageIcon::kInformation ? Gtk::MessageType::INFO : Gtk::MessageType::OTHER;
    co_await ShowMessage(std::move(text), type);
}

Task<void> MainWindow::ShowMessage(std::string text, Gtk::MessageType type) {
    Gtk::MessageDialog dialog(*this, text, false, type, Gtk::ButtonsType::OK, true);
    dialog.set_title(kProgramTitle);
    // GTK 4's message dialog shows no icon of its own; the information and error messages
    // carry theirs beside the text.
    const char* icon_name = type == Gtk::MessageType::INFO    ? "dialog-information-symbolic"
                            : type == Gtk::MessageType::ERROR ? "dialog-error-symbolic"
                                                              : nullptr;
    if (icon_name != nullptr) {
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(icon_name);
        icon->set_pixel_size(32);
        dialog.get_message_area()->prepend(*icon);
    }
    // The handler goes on once the box is answered, as after any modal message. The box is not
    // modal to GTK, which would then ignore the window's close button while it is open: the
    // controls take no input meanwhile instead, and closing the window closes the box too.
    dialog.set_modal(false);
    {
        const OpenBox open(*this, dialog);
        dialog.show();
        co_await DialogAnswer(dialog);
    }
    if (close_pending_) CloseWhenFree();
}

void MainWindow::SetMousePointer(MousePointer pointer) {
    if (pointer == MousePointer::kBusy) {
        set_cursor(Gdk::Cursor::create("wait"));
        browser_.Widget().set_cursor(Gdk::Cursor::create("wait"));
    } else {
        set_cursor(Glib::RefPtr<Gdk::Cursor>{});
        browser_.Widget().set_cursor(Glib::RefPtr<Gdk::Cursor>{});
    }
}

void MainWindow::Show() { present(); }

Task<void> MainWindow::ReportError(AppError error) {
    if (message_sink_) {
        message_sink_(ErrorReportText(error), MessageIcon::kNone);
        co_return;
    }
    co_await ShowMessage(ErrorReportText(error), Gtk::MessageType::ERROR);
}

void MainWindow::NotifySaved(const SavedNotice& notice) {
    // Only the program's own window belongs to an application that can send it.
    if (const auto application = get_application()) {
        SendSavedNotice(*application, notice, this, [this](const std::string& message) {
            // The window may be busy with a handler of its own; the message waits for it.
            Glib::signal_idle().connect_once([this, message] {
                if (open_boxes_.empty() && !form_.Capturing()) {
                    notice_box_ = Job(MessageBox(message, MessageIcon::kInformation), nullptr);
                } else {
                    g_warning("%s", message.c_str());
                }
            });
        });
    }
}

Task<void> MainWindow::RunWhileWindowAnswers(std::function<void()> work) {
    co_await OnThread(std::move(work));
}

void MainWindow::CancelWork() {
    form_.CancelWork();
    notice_box_.Cancel();
}

void MainWindow::CloseWindow() { close(); }

void MainWindow::SetFocus(const Control& control) {
    if (Gtk::Widget* widget = WidgetOf(control)) widget->grab_focus();
}

void MainWindow::ChooseFolder(const std::string& start,
                              std::function<void(const std::string& chosen)> chosen) {
    folder_chooser_.Open(*this, start, std::move(chosen));
}

void MainWindow::OnWindowKey(WindowCommand command) {
    // A message box waits for its answer; only closing may come before it.
    if (!open_boxes_.empty() && command != WindowCommand::kClose) return;
    form_.Form_KeyCommand(command);
}

void MainWindow::CloseWhenFree() {
    // The snapshot ends first, and a message box it shows on its way; the window closes once it
    // has.
    if (!open_boxes_.empty() || form_.Capturing()) return;
    Glib::signal_idle().connect_once([this] { close(); });
}

bool MainWindow::OnCloseRequest() {
    // A picture file half written is finished first, the window answering meanwhile: it closes
    // once the snapshot has ended.
    if (form_.WritingPicture()) {
        close_pending_ = true;
        return true;
    }
    // Whatever else a handler waits for goes with the window: a snapshot under way is given up,
    // and a message box is closed.
    CancelWork();
    return false;
}

}  // namespace vistrel
