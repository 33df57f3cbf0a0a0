#pragma once

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/task.h"
#include "controls/shell.h"
#include "engine/webkit_browser.h"
#include "mainwindow/form1.h"
#include "toolkit/gtk_folder_box.h"
#include "toolkit/gtk_layout.h"

namespace vistrel {

// The program's window on screen: the GTK widgets of `Form1`'s controls, the browser view, and
// the toolkit services the handlers use (message boxes, the busy pointer, the error report).
class MainWindow : public Gtk::Window, public Shell {
public:
    // Where message boxes and error reports go instead of a dialog, for callers that must not
    // wait for a person (tests, the capture benchmark).
    using MessageSink = std::function<void(const std::string& text, MessageIcon icon)>;

    explicit MainWindow(MessageSink message_sink = {});
    ~MainWindow() override;

    Form1& form() { return form_; }
    WebKitBrowser& browser() { return browser_; }
    // The widget that shows a control of the form; null for one that has none (Text1).
    Gtk::Widget* WidgetOf(const Control& control);

    float ScaleWidth() const override;
    float ScaleHeight() const override;
    Task<void> MessageBox(std::string text, MessageIcon icon) override;
    void SetMousePointer(MousePointer pointer) override;
    void Show() override;
    Task<void> ReportError(AppError error) override;
    void NotifySaved(const SavedNotice& notice) override;
    Task<void> RunWhileWindowAnswers(std::function<void()> work) override;
    void CloseWindow() override;
    void SetFocus(const Control& control) override;
    void ChooseFolder(const std::string& start,
                      std::function<void(const std::string& chosen)> chosen) override;

    // The folder chooser the folder box opened; null while none is open.
    Gtk::FileChooserNative* OpenFolderChooser() { return folder_chooser_.Current(); }
    // The message box on screen (the last one shown); null while none is.
    Gtk::MessageDialog* OpenMessageBox() {
        return open_boxes_.empty() ? nullptr : open_boxes_.back();
    }

    // Ends whatever the window's handlers wait for, as the window goes: a snapshot under way
    // (a picture file being written is finished first) and the message boxes.
    void CancelWork();

private:
    // A message box on screen, from its showing to its answer.
    class OpenBox;

    bool OnCloseRequest();
    Task<void> ShowMessage(std::string text, Gtk::MessageType type);
    void OnWindowKey(WindowCommand command);
    void CloseWhenFree();
    void Place(Gtk::Widget& widget, Control& control,
               AbsoluteLayout::Placement placement = AbsoluteLayout::Placement{});

    MessageSink message_sink_;
    WebKitBrowser browser_;
    Form1 form_;

    Gtk::Entry txt_url_;
    Gtk::DropDown cbo_file_type_;
    Gtk::DropDown cbo_jpeg_quality_;
    Gtk::Button cmnd_snapshot_;
    Gtk::Entry txt_folder_;
    Gtk::Label label2_;
    std::array<Gtk::Label, 5> label1_;
    Gtk::Button nav_cmd_;
    Gtk::Entry bwidth_;
    Gtk::Entry bheight_;
    Gtk::CheckButton check1_;
    Gtk::CheckButton check2_;
    AbsoluteLayout layout_;

    std::map<const Control*, Gtk::Widget*> widgets_;
    FolderChooser folder_chooser_;
    // The message boxes being shown, in the order they came, while handlers wait for them.
    std::vector<Gtk::MessageDialog*> open_boxes_;
    // Whether the controls took input before the first of them.
    bool controls_took_input_ = true;
    bool close_pending_ = false;
    // The message of a notification that could not be sent.
    Job notice_box_;
};

// The text of the default error report.
std::string ErrorReportText(const AppError& error);

}  // namespace vistrel
