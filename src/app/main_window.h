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

#include "controls/shell.h"
#include "mainwindow/form1.h"
#include "platform/gtk_folder_box.h"
#include "platform/gtk_layout.h"
#include "platform/webkit_browser.h"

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
    void MessageBox(const std::string& text, MessageIcon icon) override;
    void SetMousePointer(MousePointer pointer) override;
    void Show() override;
    void ReportError(const AppError& error) override;
    void NotifySaved(const SavedNotice& notice) override;
    void RunWhileWindowAnswers(const std::function<void()>& work) override;
    void CloseWindow() override;
    void SetFocus(const Control& control) override;
    void ChooseFolder(const std::string& start,
                      std::function<void(const std::string& chosen)> chosen) override;

    // The folder chooser the folder box opened; null while none is open.
    Gtk::FileChooserNative* OpenFolderChooser() { return folder_chooser_.Current(); }
    // The message box on screen; null while none is.
    Gtk::MessageDialog* OpenMessageBox() { return message_box_; }

private:
    bool OnCloseRequest();
    void RunModalMessage(const std::string& text, Gtk::MessageType type);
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
    // The message box being shown, while a handler waits for its answer.
    Gtk::MessageDialog* message_box_ = nullptr;
    bool close_pending_ = false;
};

// The text of the default error report.
std::string ErrorReportText(const AppError& error);

}  // namespace vistrel
