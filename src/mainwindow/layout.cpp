// Fitting the controls to the client area.
#include <string>

#include "base/app_error.h"
#include "base/log.h"
#include "mainwindow/form1.h"

namespace vistrel {

namespace {

// Room, in pixels, between the controls and the client area's edges and between controls.
constexpr float kEdgeMargin = 10;         // right of the navigate button, below the status line
constexpr float kAddressBoxGap = 15;      // the address box's left margin and its gap to the button
constexpr float kCaptionGap = 5;          // the captions below the address box
constexpr float kViewGap = 10;            // the view below the folder box
constexpr float kViewWidthMargin = 15;    // the client area's width beyond the view
constexpr float kViewHeightMargin = 110;  // the client area's height beyond the view

// Each layout step stands on its own: one that is refused (a negative size once the window is
// smaller than the margins) or that finds no document is skipped. Any other error leaves the
// layout and is reported as one leaving a handler.
template <typename Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (const AppError& error) {
        LogError(error, "skipped a layout step");
    }
}

}  // namespace

void Form1::StartLayout() {
    if (arranging_) {
        arrange_again_ = true;
        return;
    }
    Start(layout_job_, ArrangeControls());
}

Task<void> Form1::ArrangeControls() {
    const Holding arranging(arranging_);
    do {
        arrange_again_ = false;
        ArrangeControlsOnce();
        // One read of the document serves both size boxes; when it fails both keep their texts.
        try {
            co_await ShowDocumentSize();
        } catch (const AppError& error) {
            LogError(error, "skipped a layout step");
        }
    } while (arrange_again_);
}

Task<void> Form1::ShowDocumentSize() {
    const ScrollSize size = co_await WebBrowser1.BodyScrollSize();
    ShowSize(size.width, size.height);
}

void Form1::ShowSize(std::int32_t width, std::int32_t height) {
    BWidth.SetText(std::to_string(width));
    BHeight.SetText(std::to_string(height));
}

void Form1::ArrangeControlsOnce() {
    const float scale_width = shell_.ScaleWidth();
    const float scale_height = shell_.ScaleHeight();
    Guarded([&] { NavCmd.SetLeft(scale_width - NavCmd.Width() - kEdgeMargin); });
    Guarded([&] { TxtURL.SetWidth(NavCmd.Left() - kAddressBoxGap); });
    Guarded([&] { Label1[1].SetTop(TxtURL.Top() + TxtURL.Height() + kCaptionGap); });
    Guarded([&] { Label1[3].SetTop(TxtURL.Top() + TxtURL.Height() + kCaptionGap); });
    Guarded([&] { Label1[4].SetTop(TxtURL.Top() + TxtURL.Height() + kCaptionGap); });
    Guarded([&] { WebBrowser1.SetTop(TxtFolder.Top() + TxtFolder.Height() + kViewGap); });
    Guarded([&] { WebBrowser1.SetHeight(scale_height - kViewHeightMargin); });
    Guarded([&] { WebBrowser1.SetWidth(scale_width - kViewWidthMargin); });
    Guarded([&] { Label2.SetTop(scale_height - Label2.Height() - kEdgeMargin); });
    Guarded([&] { Label2.SetWidth(WebBrowser1.Width()); });
}

void Form1::Form_Resize() {
    // A snapshot lays the window out again when it ends; moving the view meanwhile would change
    // the picture.
    if (capturing_) return;
    StartLayout();
}

}  // namespace vistrel
