// The page's web process: one whose page does not answer, and one that ends by itself.
#include <glibmm/main.h>
#include <webkit/webkit.h>

#include <string>

#include "engine/webkit_browser.h"
#include "toolkit/resources.h"

namespace vistrel {

namespace {

using std::chrono::milliseconds;

// Replaces every `name` in `text` with `value`.
void Fill(std::string& text, const std::string& name, const std::string& value) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), value);
        at += value.size();
    }
}

std::string Escaped(const std::string& text) {
    const GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

std::string WhyItStopped(int reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "The browser engine's web process for this page crashed.";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "The browser engine's web process for this page used more memory than it "
                   "may.";
        default:
            return "The browser engine's web process for this page was ended.";
    }
}

}  // namespace

void WebKitBrowser::ConnectWebProcessEvents() {
    // The engine asks the web process now and then whether it is there (when a navigation
    // starts, for one); after 3 s without an answer it calls it unresponsive.
    g_signal_connect(view_.get(), "notify::is-web-process-responsive",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
                         if (webkit_web_view_get_is_web_process_responsive(view)) return;
                         static_cast<WebKitBrowser*>(self)->WebProcessUnresponsive();
                     }),
                     this);
}

void WebKitBrowser::WebProcessUnresponsive() {
    // A page waiting for the answer to its question is not stuck.
    if (dialog_.Open()) return;
    health_.Unresponsive();
    changed_.Notify();
    if (!navigations_.OwnPending()) return;
    // Our navigation waits for a web process that will never take it: a fresh one does. Not
    // from inside the engine's signal.
    Glib::signal_idle().connect_once([this, alive = alive_, uri = navigations_.OwnAddress()] {
        if (!*alive || operations_.Busy()) return;
        if (!navigations_.OwnPending() || navigations_.OwnAddress() != uri) return;
        if (!health_.NotResponding()) return;
        StartLoad(uri);
    });
}

void WebKitBrowser::NoteScriptOutcome(bool answered, unsigned deaths, milliseconds limit) {
    if (health_.NoteScript(answered, deaths, limit, dialog_.Open())) changed_.Notify();
}

Task<std::optional<DrawOutcome>> WebKitBrowser::PageCannotAnswer() {
    if (dialog_.Open()) co_return dialog_.AskingFailure();
    if (!health_.NotResponding() && webkit_web_view_get_is_web_process_responsive(view_.get())) {
        co_return std::nullopt;
    }
    // Known to be busy a while ago: has it come back?
    co_await RunScript("0", WebProcessHealth::kProbeLimit);
    co_return PageState();
}

std::optional<DrawOutcome> WebKitBrowser::PageState() const {
    if (dialog_.Open()) return dialog_.AskingFailure();
    if (health_.NotResponding()) return DrawFailed(DrawFailure::kNotResponding);
    return std::nullopt;
}

void WebKitBrowser::EndWebProcess() {
    health_.Ending(true);
    webkit_web_view_terminate_web_process(view_.get());
    // The engine reports the end at once; in case it does not, the mark must not outlive it.
    health_.Ending(false);
}

void WebKitBrowser::WebProcessEnded(const std::string& uri, int reason) {
    // Not shown while an operation waits on the view (which shows it when it ends), nor from
    // inside the engine's signal.
    stopped_.Ended(uri, WhyItStopped(reason));
    // Ended while our navigation loaded: that load failed.
    load_.Fail(stopped_.Reason());
    changed_.Notify();
    EmitStatus("The page stopped. " + stopped_.Reason());
    if (operations_.Busy()) return;
    Glib::signal_idle().connect_once([this, alive = alive_] {
        if (!*alive || !stopped_.Due() || operations_.Busy()) return;
        ShowStoppedPage();
    });
}

void WebKitBrowser::ShowStoppedPage() {
    const std::optional<std::string>& uri = stopped_.Uri();
    if (!stopped_.Show() || !uri) return;
    std::string page = LoadResourceText("pages/page_stopped.html");
    Fill(page, "{address}", Escaped(*uri));
    Fill(page, "{reason}", Escaped(stopped_.Reason()));
    // Under the address that stopped, as browsers show it.
    webkit_web_view_load_alternate_html(view_.get(), page.c_str(), uri->c_str(), nullptr);
}

}  // namespace vistrel
