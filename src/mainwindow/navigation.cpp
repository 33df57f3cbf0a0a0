// Loading an address and the browser's page events.
#include <string>

#include "base/app_error.h"
#include "base/keys.h"
#include "base/log.h"
#include "mainwindow/form1.h"
#include "platform/main_loop.h"

namespace vistrel {

void Form1::NavCmd_Click() {
    // A navigation would replace the page being drawn: it waits until the snapshot has ended.
    if (capturing_) {
        address_after_capture_ = TxtURL.Text();
        return;
    }
    WaitForTask(WebBrowser1.DropCachedCopy(TxtURL.Text()));
    WebBrowser1.Navigate(TxtURL.Text());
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
    // Either read may find no document (a frame's completion before the page's); it is skipped.
    try {
        VscrlWidth = WaitForTask(WebBrowser1.VerticalScrollBarWidth());
    } catch (const AppError& error) {
        LogError(error, "skipped reading the scroll bar");
    }
    try {
        ShowDocumentSize();
    } catch (const AppError& error) {
        LogError(error, "skipped showing the document's size");
    }
}

}  // namespace vistrel
