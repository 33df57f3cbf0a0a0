// The snapshot command: from the button press to the written picture and the restored window.
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "base/surface.h"
#include "capture/output_naming.h"
#include "capture/picture_size.h"
#include "imagewriter/save_as_image.h"
#include "mainwindow/form1.h"
#include "platform/system_memory.h"

namespace vistrel {

namespace {

// How long a snapshot waits at most for content the page defers (lazy images, web fonts).
constexpr std::chrono::milliseconds kDeferredContentLimit{10'000};

}  // namespace

void Form1::CmndSnapShot_Click() {
    if (capturing_) return;
    Label2.SetCaption("");

    // The folder box always ends in a separator, so the title is joined to it as it stands.
    if (TxtFolder.Text().empty() || TxtFolder.Text().back() != '/') {
        TxtFolder.SetText(TxtFolder.Text() + "/");
    }
    if (!FolderExists(TxtFolder.Text())) {
        shell_.MessageBox("Invalid Destination Folder Name", MessageIcon::kInformation);
        return;
    }

    capturing_ = true;
    // The page being drawn stays: a script or a refresh cannot take the view elsewhere meanwhile.
    WebBrowser1.HoldPageNavigations(true);
    CmndSnapShot.SetEnabled(false);
    shell_.SetMousePointer(MousePointer::kHourglass);

    // Any error on the way is reported once the picture's memory is given back, and the window
    // is restored as after every snapshot.
    std::optional<std::string> error_description;
    try {
        DrawAndSave();
    } catch (const AppError& error) {
        error_description = error.Description();
    } catch (const std::exception& error) {
        error_description = error.what();
    }
    if (error_description) {
        shell_.SetMousePointer(MousePointer::kDefault);
        shell_.MessageBox("Failure !!!\r\n" + *error_description, MessageIcon::kNone);
    }

    Label2.SetCaption("Ready !!!");
    CmndSnapShot.SetEnabled(true);
    shell_.SetMousePointer(MousePointer::kDefault);
    ArrangeControls();
    WebBrowser1.SetVisible(true);
    WebBrowser1.HoldPageNavigations(false);
    // Only now: the layout above waits for the engine, and a click meanwhile must not start a
    // second snapshot inside this one.
    capturing_ = false;
    signal_capture_finished.emit();
}

void Form1::DrawAndSave() {
    const bool custom_size = Check2.Value() != 0;
    if (!custom_size) ShowDocumentSize();

    PictureSize size = ParsePictureSize(BWidth.Text(), BHeight.Text());
    timings_ = {};
    // Only a drawing of the view itself has the scroll bar at its right edge; the whole
    // document is drawn without one, and cutting it would cut the page.
    const auto width_to_write = [&] {
        return Check1.Value() != 0 || !custom_size ? size.width : size.width - VscrlWidth;
    };
    // Refused before the view is touched or anything is allocated.
    CheckPictureLimits(size, width_to_write(), CboFileType.Text(), AvailableMemoryBytes());
    const std::uint8_t quality = ParseQualityByte(CboJpegQuality.Text());

    if (custom_size) {
        // The page lays out at the typed size and its view is drawn as it then stands.
        WebBrowser1.SetWidth(static_cast<float>(size.width));
        WebBrowser1.SetHeight(static_cast<float>(size.height));
    }
    WebBrowser1.SetVisible(false);
    Label2.SetCaption("Please wait...");
    Label2.Refresh();

    auto stage_start = std::chrono::steady_clock::now();
    const auto stage_end = [&stage_start](std::chrono::microseconds& stage) {
        const auto now = std::chrono::steady_clock::now();
        stage = std::chrono::duration_cast<std::chrono::microseconds>(now - stage_start);
        stage_start = now;
    };
    WebBrowser1.LoadDeferredContent(kDeferredContentLimit);
    if (!custom_size) {
        // Content that has just arrived can make the page longer: the picture takes the whole
        // page as it now stands, never a cut one.
        ShowDocumentSize();
        size = ParsePictureSize(BWidth.Text(), BHeight.Text());
        CheckPictureLimits(size, width_to_write(), CboFileType.Text(), AvailableMemoryBytes());
    }
    stage_end(timings_.deferred_content);

    Surface surface(size.width, size.height);
    const std::int32_t draw_result =
        custom_size ? WebBrowser1.DrawView(surface) : WebBrowser1.DrawDocument(surface);
    stage_end(timings_.drawing);
    // Reported like every other failure, with what went wrong after the line break.
    if (draw_result != 0) {
        throw AppError(error_number::kAutomationError, WebBrowser1.DescribeDrawResult(draw_result));
    }

    const OutputName name = ChooseOutputName(
        TxtFolder.Text(), CleanFileName(WebBrowser1.LocationName()), CboFileType.Text(), FCopy);
    SaveAsImage(name.path, surface, width_to_write(), size.height, quality);
    FCopy = name.next_fcopy;
    stage_end(timings_.writing);
}

}  // namespace vistrel
