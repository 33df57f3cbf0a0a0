#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/background_release.h"
#include "base/surface.h"
#include "base/task.h"
#include "browsing/browser.h"
#include "capture/snapshot.h"
#include "controls/controls.h"
#include "controls/shell.h"

namespace vistrel {

// What the window's own keys do.
enum class WindowCommand { kSnapshot, kClose };

// Keys that work wherever the focus is in the window (the page included), in the toolkit's
// notation: Ctrl+S presses the snapshot button, Ctrl+W and Ctrl+Q close as the close button does.
struct WindowKey {
    const char* trigger;
    WindowCommand command;
};
inline constexpr std::array<WindowKey, 3> kWindowKeys = {{{"<Control>s", WindowCommand::kSnapshot},
                                                          {"<Control>w", WindowCommand::kClose},
                                                          {"<Control>q", WindowCommand::kClose}}};

// The program's one window: its controls, the variables all handlers share, and the handlers.
// It knows the toolkit only through `Shell` and the browser only through `Browser`, so every
// rule here runs in tests without a display.
//
// The handlers are spread over this folder by concern: start-up, layout, input rules,
// navigation and page events, and the snapshot button. A handler that waits (for the engine, a
// message box or the picture file) returns at once and goes on as a job the window owns; the
// jobs end with the window.
class Form1 {
public:
    Form1(Browser& web_browser, Shell& shell);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // The controls, under their design names, in tab order.
    TextBox TxtURL;
    ComboBox CboFileType;
    ComboBox CboJpegQuality;
    Button CmndSnapShot{"Vistrel !!", "Snapshot of the whole page", "Ctrl+S"};
    TextBox TxtFolder;
    Label Label2;
    // Label1(0) "Doc_Width" to Label1(4) "Quality", addressed by index.
    std::array<Label, 5> Label1{Label("Doc_Width"), Label("Save_Path"), Label("Doc_Height"),
                                Label("File_Type"), Label("Quality")};
    Browser& WebBrowser1;
    Button NavCmd{"Navigate"};
    TextBox BWidth;
    TextBox BHeight;
    CheckBox Check1{"Grab V.ScrollBar"};
    CheckBox Check2{"Custom Img Size"};
    // Holds the start page; never shown.
    TextBox Text1;

    // Form-level variables.
    std::int32_t VscrlWidth = 0;
    std::int16_t FCopy = 0;
    std::string sPathUser;
    std::string sDirName;
    // Part of the window's designed state; files here are written through streams, which need
    // no file number, so it stays 0.
    std::int16_t FileNum = 0;

    // Start-up: lays the window out, fills the lists, makes the user folder with its start page,
    // presets the destination and loads the start page. An error ends start-up at that step and
    // leaves this function.
    void Form_Load();
    void Form_Resize();

    // True while a snapshot is being taken, from the disabled button to the restored window.
    bool Capturing() const { return capturing_; }
    // True from a press of the snapshot button until its command has ended, its message boxes
    // included; another press meanwhile is refused.
    bool SnapshotUnderWay() const { return snapshot_under_way_; }
    // True while the size boxes wait for the document's size, after a completed document or a
    // layout.
    bool ReadingDocument() const { return refreshing_ || arranging_; }
    // True while the picture file is being written; closing the window waits for it.
    bool WritingPicture() const { return writing_picture_; }
    // Ends at once whatever the handlers still wait for (a snapshot, the layout, a message box),
    // as the window closes; a picture file being written is finished first.
    void CancelWork();
    // Raised when a snapshot command has ended, whatever its outcome.
    sigc::signal<void()> signal_capture_finished;

    // How long the stages of the last snapshot took, for the benchmarks.
    const SnapshotTimings& LastSnapshotTimings() const { return timings_; }
    // Returns once the last picture's memory has been given back (see CmndSnapShot_Click).
    void WaitForPictureRelease() { picture_release_.Wait(); }

    // Event handlers that the toolkit calls; public so the toolkit layer and tests can raise
    // them as the user would. Those that wait return at once and go on as a job.
    void CmndSnapShot_Click();
    void NavCmd_Click();
    void TxtURL_KeyPress(int& KeyAscii);
    void WebBrowser1_StatusTextChange(const std::string& Text);
    void WebBrowser1_DocumentComplete();
    // One of the window's keys was pressed.
    void Form_KeyCommand(WindowCommand command);
    // The folder box's chooser icon was pressed: the folder picked is typed into the box.
    void TxtFolder_IconPress();
    // Something was dropped on the folder box: a folder is typed into it, as picked from the
    // chooser; anything else is refused (false).
    bool TxtFolder_Drop(const std::string& path);

    Shell& shell() { return shell_; }

private:
    void TxtURL_Change();
    void TxtFolder_Change();
    void CboFileType_Click();
    void Check2_Click();

    // The one place where the controls become what a snapshot is asked for; refuses a typed
    // size or quality that is no number.
    SnapshotRequest SnapshotRequestFromControls() const;
    // The snapshot button's command, from the press to the restored window.
    Task<void> SnapshotCommand();
    // The snapshot itself, with the window's part in it; its failures come back in the result.
    Task<SnapshotResult> Capture();
    Task<void> WritePicture(std::function<void()> write);

    // Shows the document's scroll size in the size boxes; throws when there is no document.
    Task<void> ShowDocumentSize();
    void ShowSize(std::int32_t width, std::int32_t height);
    // The scroll bar's width and the size boxes from the document just completed.
    Task<void> RefreshFromDocument();
    // Drops the address's cached copy and loads it; only the last address asked for is loaded.
    void LoadAddress(const std::string& address);
    Task<void> LoadAddresses();

    void EnableSnapShot();
    // Lays the window out, again after a resize that came meanwhile.
    Task<void> ArrangeControls();
    // Lays the window out as a job of its own, or once more after the one under way.
    void StartLayout();
    void ArrangeControlsOnce();
    void ConnectEvents();
    // Runs a handler the way the toolkit does: an error that leaves it is reported by the
    // default report, and the program goes on.
    template <typename Handler>
    void Raise(Handler&& handler);
    // Runs `task` as `job`, in place of the one that ran there; what leaves it is reported as
    // an error leaving a handler.
    void Start(Job& job, Task<void> task);
    void Report(const AppError& error);
    void ReportFailure(const std::exception_ptr& failure);

    // Holds a flag of the window's true while it lives, in a job's frame: it is put back when
    // the job ends or is cancelled.
    class Holding {
    public:
        explicit Holding(bool& flag) : flag_(flag) { flag_ = true; }
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;
        ~Holding() { flag_ = false; }

    private:
        bool& flag_;
    };

    Shell& shell_;
    LocalStorage storage_;
    bool capturing_ = false;
    bool snapshot_under_way_ = false;
    bool writing_picture_ = false;
    // An address asked for while a snapshot ran, loaded when it has ended.
    std::optional<std::string> address_after_capture_;
    // The address to load next, while the cached copy of one is being dropped.
    std::optional<std::string> address_to_load_;
    bool loading_ = false;
    // The layout and the refresh after a completed document wait for the engine; one asked for
    // meanwhile runs again after it.
    bool arranging_ = false;
    bool arrange_again_ = false;
    bool refreshing_ = false;
    bool refresh_again_ = false;
    SnapshotTimings timings_;
    // The last picture's memory, given back beside the window after its file is written.
    BackgroundRelease<Surface> picture_release_;
    // Last, so they end before anything they use.
    Job snapshot_job_;
    Job layout_job_;
    Job page_job_;
    Job navigation_job_;
    std::vector<Job> reports_;
};

// The folder the user folder lives under: $HOME, or the account's home folder when HOME is
// unset or empty.
std::string ProfileFolder();

}  // namespace vistrel
