/*
 * Sets up the window's designed state, wires control and browser events to their handlers, and
 * starts and cancels the jobs behind them. An event goes through Raise, which runs the handler on
 * the spot; work that must wait is passed to Start as a task. Exceptions from both routes meet in
 * ReportFailure, and Report logs the resulting AppError and shows it as a job of its own.
 */
#include "mainwindow/form1.h"

#include <exception>
#include <utility>

#include "base/app_error.h"
#include "base/log.h"
#include "mainwindow/start_page.h"

namespace vistrel {

// These are starting positions: ArrangeControlsOnce later derives some from others, such as the
// captions' top from TxtURL's top and height, 7 + 19 + 5 = 31.
Form1::Form1(Browser& web_browser, Shell& shell) : WebBrowser1(web_browser), shell_(shell) {
    // The window as designed, in pixels of the client area.
    TxtURL.Move(7, 7, 749, 19);
    TxtURL.SetText("http://");
    CboFileType.Move(360, 47, 59, 21);
    CboJpegQuality.Move(425, 47, 61, 21);
    CmndSnapShot.Move(724, 29, 65, 36);
    TxtFolder.Move(7, 47, 346, 21);
    Label2.Move(7, 578, 778, 16);
    Label1[1].Move(7, 29, 85, 13);
    Label1[3].Move(361, 29, 52, 13);
    Label1[4].Move(425, 30, 58, 13);
    WebBrowser1.Move(7, 79, 783, 489);
    NavCmd.Move(763, 4, 22, 21);
    BWidth.Move(491, 47, 57, 20);
    BWidth.SetEnabled(false);
    BHeight.Move(553, 47, 57, 20);
    BHeight.SetEnabled(false);
    Label1[0].Move(491, 30, 54, 13);
    Label1[2].Move(553, 30, 59, 13);
    Check1.Move(619, 27, 98, 22);
    Check2.Move(619, 49, 98, 22);
    Text1.Move(80, 28, 56, 18);
    Text1.SetVisible(false);
    Text1.SetText(StartPageText());

    // Comes after the SetText calls, so the texts set above do not reach the change handlers.
    ConnectEvents();
}

template <typename Handler>
void Form1::Raise(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

void Form1::ReportFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        // An AppError keeps its own number; other standard exceptions are given kOperationFailed.
        Report(error);
    } catch (const std::exception& error) {
        Report(AppError(error_number::kOperationFailed, error.what()));
    }
}

void Form1::Report(const AppError& error) {
    LogError(error, "left a handler");
    // Finished reports are dropped before the new one is added, so the list does not grow with
    // each error.
    std::erase_if(reports_, [](const Job& report) { return !report.Running(); });
    reports_.emplace_back(shell_.ReportError(error), nullptr);
}

void Form1::Start(Job& job, Task<void> task) {
    job = Job(std::move(task), [this](const std::exception_ptr& failure) {
        // An empty failure means there is nothing to report.
        if (failure) ReportFailure(failure);
    });
}

void Form1::CancelWork() {
    snapshot_job_.Cancel();
    layout_job_.Cancel();
    page_job_.Cancel();
    navigation_job_.Cancel();
    reports_.clear();
}

void Form1::ConnectEvents() {
    TxtURL.signal_change.connect([this] { Raise([this] { TxtURL_Change(); }); });
    // The key is passed on by reference, so a change the handler makes to it reaches whoever
    // raised the signal.
    TxtURL.signal_key_press.connect(
        [this](int& key_ascii) { Raise([this, &key_ascii] { TxtURL_KeyPress(key_ascii); }); });
    TxtFolder.signal_change.connect([this] { Raise([this] { TxtFolder_Change(); }); });
    CboFileType.signal_click.connect([this] { Raise([this] { CboFileType_Click(); }); });
    Check2.signal_click.connect([this] { Raise([this] { Check2_Click(); }); });
    NavCmd.signal_click.connect([this] { Raise([this] { NavCmd_Click(); }); });
    CmndSnapShot.signal_click.connect([this] { Raise([this] { CmndSnapShot_Click(); }); });
    WebBrowser1.signal_status_text_change.connect([this](const std::string& text) {
        Raise([this, &text] { WebBrowser1_StatusTextChange(text); });
    });
    WebBrowser1.signal_document_complete.connect(
        [this] { Raise([this] { WebBrowser1_DocumentComplete(); }); });
}

}  // namespace vistrel
