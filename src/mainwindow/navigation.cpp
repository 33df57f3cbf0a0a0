// Loading an address and the browser's page events.
#include <string>

#include "base/app_error.h"
#include "base/keys.h"
#include "base/log.h"
#include "mainwindow/form1.h"

namespace vistrel {

void Form1::NavCmd_Click() {
    // A navigation would replace the page being drawn: it waits until the snapshot has ended.
    if (capturing_) {
        address_after_capture_ = TxtURL.Text();
        return;
    }
    LoadAddress(TxtURL.Text());
}

void Form1::LoadAddress(const std::string& address) {
    address_to_load_ = address;
    if (!loading_) Start(navigation_job_, LoadAddresses());
}

Task<void> Form1::LoadAddresses() {
    const Holding loading(loading_);
    while (address_to_load_) {
        const std::string address = *address_to_load_;
        co_await WebBrowser1.DropCachedCopy(address);
        // Asked for another meanwhile: that one is loaded instead.
        if (address_to_load_ != address) continue;
        address_to_load_.reset();
        if (capturing_) {
            // A snapshot began meanwhile; one asked for since it began comes later still.
            if (!address_after_capture_) address_after_capture_ = address;
            continue;
        }
        WebBrowser1.Navigate(address);
    }
}

void Form1::TxtURL_KeyPress(int& KeyAscii) {
    if (KeyAscii == kEnterKey) NavCmd_Click();
}

void Form1::WebBrowser1_StatusTextChange(const std::string& Text) {
    // "Please wait..." stays while a snapshot brings in the page's deferred content.
    if (capturing_) return;
    Label2.SetCaption(Text);
}

void Form1::WebBrowser1_DocumentComplete() {
    // While a snapshot runs the view has the capture's size; the snapshot refreshes the size
    // boxes itself when it has given the view its place back.
    if (capturing_) return;
    if (refreshing_) {
        refresh_again_ = true;
        return;
    }
    Start(page_job_, RefreshFromDocument());
}

Task<void> Form1::RefreshFromDocument() {
    const Holding refreshing(refreshing_);
    do {
        refresh_again_ = false;
        // Either read may find no document (a frame's completion before the page's); it is
        // skipped.
        try {
            VscrlWidth = co_await WebBrowser1.VerticalScrollBarWidth();
        } catch (const AppError& error) {
            LogError(error, "skipped reading the scroll bar");
        }
        try {
            const ScrollSize size = co_await WebBrowser1.BodyScrollSize();
            // A snapshot begun meanwhile has the view at its own size.
            if (!capturing_) ShowSize(size.width, size.height);
        } catch (const AppError& error) {
            LogError(error, "skipped showing the document's size");
        }
    } while (refresh_again_ && !capturing_);
}

}  // namespace vistrel
