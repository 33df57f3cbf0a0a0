#pragma once

// One view of the capture batch: loads its next address, prepares the page as the options ask,
// and takes the snapshot, as a job of its own beside the other views'. Only the batch includes
// it.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "app/batch_state.h"
#include "base/task.h"
#include "capture/snapshot.h"
#include "engine/webkit_browser.h"
#include "toolkit/gtk_layout.h"

namespace vistrel::batch {

// Ends the capture of an address that a termination signal has dropped in its snapshot.
struct Dropped {};

class BatchView {
public:
    // `beside`: a web process started ahead in the batch's session, or none.
    BatchView(Batch& batch, std::size_t index, AbsoluteLayout& layout,
              const StartedWebProcess* beside = nullptr);
    BatchView(const BatchView&) = delete;
    BatchView& operator=(const BatchView&) = delete;

    // Starts the view's job: it takes the next address until there is none, or until a signal
    // has cut the batch short. `on_end` is told when it has ended by itself (not when dropped).
    void Start(Job::OnEnd on_end);

    bool EngineAnswered() const { return browser_.EngineAnswered(); }

    // The page has outlived its bounds: its web process is ended, which ends every wait on the
    // engine, and the page fails as overdue.
    void EndOverduePage();

    // After a termination signal: a page that waits before its snapshot (its load, the element
    // it waits for, its scripts, memory the others hold) is dropped, its job ended where it
    // waits; true when the job was ended so. A page in its snapshot is dropped at the snapshot's
    // drawing hook, or else finished.
    bool DropUndrawnPage();

    // The batch has stopped and its pages have their failure lines: the job is ended where it
    // waits; true when it was running.
    bool Abandon();

private:
    Task<void> Run();
    // One address, its picture's line or its failure line included.
    Task<void> Capture(const std::string& address);
    // Loads, prepares and draws the page and gives its line; throws what fails it.
    Task<void> TakePicture(const std::string& address);
    Task<void> Load(const std::string& address);
    Task<void> GiveCookies(const std::string& address);
    Task<void> WaitForElement();
    Task<void> RunUserScripts();
    Task<SnapshotRequest> Request();
    Task<SnapshotResult> Snapshot();
    Task<void> Pause();
    void Report(const std::string& address, const SnapshotResult& result);
    bool TooLargeForTheEngine(const SnapshotResult& result);
    Task<std::string> AdviseWidth(const AppError& refusal, PictureSize size);
    void CopyToStandardOutput(const std::string& path);
    Task<void> Failed(const std::string& address, const AppError& failure);
    void PlaceAtLoadingSize();

    Batch& batch_;
    std::size_t index_;
    // The page being captured had not finished loading at the load's bound.
    bool cut_off_ = false;
    bool overdue_ = false;
    // A page is under way that waits before its snapshot: a signal drops it.
    bool droppable_ = false;
    BatchStorage storage_;
    WebKitBrowser browser_;
    // Last: its frames use all of the above and go first.
    Job job_;
};

}  // namespace vistrel::batch
