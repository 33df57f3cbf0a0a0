// Fitting the controls to the client area.
#include <string>

#include "mainwindow/form1.h"

namespace vistrel {

namespace {
// Each layout step stands on its own: one that the toolkit refuses (a negative size once the
// window is smaller than the margins) or that finds no document is skipped.
template <typename Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}
}  // namespace

void Form1::ArrangeControls() {
    if (arranging_) {
        arrange_again_ = true;
        return;
    }
    arranging_ = true;
    do {
        arrange_again_ = false;
        ArrangeControlsOnce();
    } while (arrange_again_);
    arranging_ = false;
}

void Form1::ShowDocumentSize() {
    const ScrollSize size = WebBrowser1.BodyScrollSize();
    BWidth.SetText(std::to_string(size.width));
    BHeight.SetText(std::to_string(size.height));
}

void Form1::ArrangeControlsOnce() {
    const float scale_width = shell_.ScaleWidth();
    const float scale_height = shell_.ScaleHeight();
    Guarded([&] { NavCmd.SetLeft(scale_width - NavCmd.Width() - 10); });
    Guarded([&] { TxtURL.SetWidth(NavCmd.Left() - 15); });
    Guarded([&] { Label1[1].SetTop(TxtURL.Top() + TxtURL.Height() + 5); });
    Guarded([&] { Label1[3].SetTop(TxtURL.Top() + TxtURL.Height() + 5); });
    Guarded([&] { Label1[4].SetTop(TxtURL.Top() + TxtURL.Height() + 5); });
    Guarded([&] { WebBrowser1.SetTop(TxtFolder.Top() + TxtFolder.Height() + 10); });
    Guarded([&] { WebBrowser1.SetHeight(scale_height - 110); });
    Guarded([&] { WebBrowser1.SetWidth(scale_width - 15); });
    Guarded([&] { Label2.SetTop(scale_height - Label2.Height() - 10); });
    Guarded([&] { Label2.SetWidth(WebBrowser1.Width()); });
    // One read of the document serves both size boxes; when it fails both keep their texts.
    Guarded([&] { ShowDocumentSize(); });
}

void Form1::Form_Resize() {
    // A snapshot lays the window out again when it ends; moving the view meanwhile would change
    // the picture.
    if (capturing_) return;
    ArrangeControls();
}

}  // namespace vistrel
