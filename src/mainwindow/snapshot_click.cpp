// The snapshot button: the window around a snapshot, from the press to the restored window.
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/log.h"
#include "capture/destination_folder.h"
#include "capture/snapshot.h"
#include "capture/snapshot_requests.h"
#include "mainwindow/form1.h"
#include "mainwindow/saved_notice.h"
#include "system/atomic_file.h"
#include "system/file_system.h"

namespace vistrel {

SnapshotRequest Form1::SnapshotRequestFromControls() const {
    return RequestFromControls({TxtFolder.Text(), Check2.Value() != 0, BWidth.Text(),
                                BHeight.Text(), Check1.Value() != 0, VscrlWidth,
                                CboFileType.ListIndex(), CboJpegQuality.Text(), FCopy});
}

void Form1::CmndSnapShot_Click() {
    // One at a time: a press while a snapshot or its message box is under way does nothing.
    if (snapshot_under_way_) return;
    Start(snapshot_job_, SnapshotCommand());
}

Task<void> Form1::SnapshotCommand() {
    const Holding under_way(snapshot_under_way_);
    Label2.SetCaption("");

    // The box shows the folder the picture really goes to.
    const std::string expanded = ExpandHomeFolder(TxtFolder.Text(), ProfileFolder());
    if (expanded != TxtFolder.Text()) TxtFolder.SetText(expanded);
    // The folder box always ends in a separator, so the title is joined to it as it stands.
    const std::string closed = WithClosingSeparator(TxtFolder.Text());
    if (closed != TxtFolder.Text()) TxtFolder.SetText(closed);
    if (!FolderExists(TxtFolder.Text())) {
        co_await shell_.MessageBox(
            "Invalid Destination Folder Name\r\n" + FolderProblem(TxtFolder.Text()),
            MessageIcon::kInformation);
        // Where the folder is to be put right.
        shell_.SetFocus(TxtFolder);
        co_return;
    }
    // Files a killed run left here while it wrote; only file systems without unnamed files
    // have any.
    RemoveLeftoversOfEndedRuns(TxtFolder.Text());

    SnapshotResult result;
    {
        const Holding capturing(capturing_);
        // The snapshot lays the window out itself when it has ended.
        layout_job_.Cancel();
        // The last picture's memory counts as free in the memory check below: it must be.
        picture_release_.Wait();
        // The page being drawn stays: a script or a refresh cannot take the view elsewhere
        // meanwhile.
        WebBrowser1.HoldPageNavigations(true);
        CmndSnapShot.SetEnabled(false);
        shell_.SetMousePointer(MousePointer::kBusy);

        result = co_await Capture();
        timings_ = result.timings;
        // The picture's memory has been given back by now.
        if (result.failure) {
            LogError(*result.failure, "ended the snapshot");
            shell_.SetMousePointer(MousePointer::kDefault);
            co_await shell_.MessageBox(SnapshotFailureText(*result.failure, "\r\n"),
                                       MessageIcon::kNone);
        } else {
            FCopy = result.next_name_counter;
        }

        Label2.SetCaption("Ready !!!");
        CmndSnapShot.SetEnabled(true);
        shell_.SetMousePointer(MousePointer::kDefault);
        co_await ArrangeControls();
        WebBrowser1.SetVisible(true);
        WebBrowser1.HoldPageNavigations(false);
    }
    // Where the picture went; a failure has its message box instead.
    if (result.Succeeded() && !result.path.empty()) {
        shell_.NotifySaved(MakeSavedNotice(result.path, result.missing));
    }
    signal_capture_finished.emit();
    // Last: the page that was drawn stays until the snapshot has ended.
    if (address_after_capture_) {
        const std::string address = std::move(*address_after_capture_);
        address_after_capture_.reset();
        LoadAddress(address);
    }
}

Task<SnapshotResult> Form1::Capture() {
    SnapshotResult result;
    try {
        const SnapshotRequest request = SnapshotRequestFromControls();
        SnapshotHooks hooks;
        hooks.document_size_read = [this](PictureSize size) { ShowSize(size.width, size.height); };
        hooks.drawing = [this] {
            WebBrowser1.SetVisible(false);
            Label2.SetCaption("Please wait...");
            Label2.Refresh();
        };
        hooks.writing = [this](std::function<void()> write) {
            return WritePicture(std::move(write));
        };
        // The window is back before a large picture's memory is (which takes up to a second).
        hooks.release_picture = [this](Surface&& picture) {
            picture_release_.Give(std::move(picture));
        };
        result = co_await TakeSnapshot(WebBrowser1, storage_, request, hooks);
    } catch (const AppError& error) {
        result.failure = error;
    } catch (const std::exception& error) {
        result.failure = AppError(error_number::kOperationFailed, error.what());
    }
    co_return result;
}

// The window repaints and answers while the file is written; the busy state holds, and closing
// waits, until the file is whole.
Task<void> Form1::WritePicture(std::function<void()> write) {
    const Holding writing(writing_picture_);
    co_await shell_.RunWhileWindowAnswers(std::move(write));
}

}  // namespace vistrel
