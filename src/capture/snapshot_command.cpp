// The snapshot command: from the button press to the written picture and the restored window.
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "capture/output_naming.h"
#include "capture/picture_size.h"
#include "imagewriter/save_as_image.h"
#include "mainwindow/form1.h"
#include "platform/app_error.h"
#include "platform/surface.h"
#include "platform/system_memory.h"

namespace vistrel {

namespace {

// How long a snapshot waits at most for content the page defers (lazy images, web fonts).
constexpr std::chrono::milliseconds kDeferredContentLimit{10'000};

void ShowScrollSize(TextBox& width_box, TextBox& height_box, ScrollSize size) {
    width_box.SetText(std::to_string(size.width));
    height_box.SetText(std::to_string(size.height));
}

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
    capturing_ = false;
    ArrangeControls();
    WebBrowser1.SetVisible(true);
    signal_capture_finished.emit();
}

void Form1::DrawAndSave() {
    const bool custom_size = Check2.Value() != 0;
    if (!custom_size) ShowScrollSize(BWidth, BHeight, WebBrowser1.BodyScrollSize());

    PictureSize size = ParsePictureSize(BWidth.Text(), BHeight.Text());
    timings_ = {};
    const auto width_to_write = [&] {
        return Check1.Value() != 0 ? size.width : size.width - VscrlWidth;
    };
    // Refused before the view is touched or anything is allocated.
    CheckPictureLimits(size, width_to_write(), AvailableMemoryBytes());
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
        ShowScrollSize(BWidth, BHeight, WebBrowser1.BodyScrollSize());
        size = ParsePictureSize(BWidth.Text(), BHeight.Text());
        CheckPictureLimits(size, width_to_write(), AvailableMemoryBytes());
    }
    stage_end(timings_.deferred_content);

    Surface surface(size.width, size.height);
    const std::int32_t draw_result =
        custom_size ? WebBrowser1.DrawView(surface) : WebBrowser1.DrawDocument(surface);
    stage_end(timings_.drawing);
    if (draw_result != 0) {
        shell_.SetMousePointer(MousePointer::kDefault);
        shell_.MessageBox("Failure !!!\r\n", MessageIcon::kNone);
        return;
    }

    const OutputName name = ChooseOutputName(TxtFolder.Text(), CleanFileName(WebBrowser1.LocationName()),
                                             CboFileType.Text(), FCopy);
    SaveAsImage(name.path, surface, width_to_write(), size.height, quality);
    FCopy = name.next_fcopy;
    stage_end(timings_.writing);
}

}  // namespace vistrel
