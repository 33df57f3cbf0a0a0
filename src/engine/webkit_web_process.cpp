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

// The engine's news of its web process, forwarded to the browser object.
struct WebKitWebProcessEvents {
    // The engine asks the web process now and then whether it is there (when a navigation
    // starts, for one); after 3 s without an answer it calls it unresponsive.
    static void ResponsivenessChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto& self = *static_cast<WebKitBrowser*>(data);
        if (webkit_web_view_get_is_web_process_responsive(view)) return;
        // A page waiting for the answer to its question is not stuck.
        if (self.shown_dialog_) return;
        self.health_.Unresponsive();
        self.changed_.Notify();
        if (!self.navigations_.OwnPending()) return;
        // Our navigation waits for a web process that will never take it: a fresh one does.
        // Not from inside the engine's signal.
        Glib::signal_idle().connect_once(
            [&self, alive = self.alive_, uri = self.navigations_.OwnAddress()] {
                if (!*alive || self.drawing_ || self.loading_deferred_) return;
                if (!self.navigations_.OwnPending() || self.navigations_.OwnAddress() != uri)
                    return;
                if (!self.health_.NotResponding()) return;
                self.StartLoad(uri);
            });
    }
};

void WebKitBrowser::ConnectWebProcessEvents() {
    g_signal_connect(view_.get(), "notify::is-web-process-responsive",
                     G_CALLBACK(WebKitWebProcessEvents::ResponsivenessChanged), this);
}

void WebKitBrowser::NoteScriptOutcome(bool answered, unsigned deaths, milliseconds limit) {
    if (health_.NoteScript(answered, deaths, limit, shown_dialog_ != nullptr)) changed_.Notify();
}

Task<std::optional<DrawOutcome>> WebKitBrowser::PageCannotAnswer() {
    if (shown_dialog_) co_return PageStateFailure(DrawFailure::kPageAsking);
    if (!health_.NotResponding() && webkit_web_view_get_is_web_process_responsive(view_.get())) {
        co_return std::nullopt;
    }
    // Known to be busy a while ago: has it come back?
    co_await RunScript("0", WebProcessHealth::kProbeLimit);
    co_return PageState();
}

std::optional<DrawOutcome> WebKitBrowser::PageState() const {
    if (shown_dialog_) return PageStateFailure(DrawFailure::kPageAsking);
    if (health_.NotResponding()) return PageStateFailure(DrawFailure::kNotResponding);
    return std::nullopt;
}

DrawOutcome WebKitBrowser::PageStateFailure(DrawFailure failure) const {
    if (failure != DrawFailure::kPageAsking || question_.empty()) return DrawFailed(failure);
    // The question beneath, a long one cut: the user sees the whole in the view.
    constexpr glong kShown = 80;
    std::string question = question_;
    if (g_utf8_strlen(question.c_str(), -1) > kShown) {
        const char* end = g_utf8_offset_to_pointer(question.c_str(), kShown);
        question = std::string(question.c_str(), end) + "...";
    }
    return DrawFailed(failure, "The page asks: \"" + question + "\"");
}

void WebKitBrowser::EndWebProcess() {
    health_.Ending(true);
    webkit_web_view_terminate_web_process(view_.get());
    // The engine reports the end at once; in case it does not, the mark must not outlive it.
    health_.Ending(false);
}

void WebKitBrowser::WebProcessEnded(const std::string& uri, int reason) {
    stopped_uri_ = uri;
    stopped_reason_ = WhyItStopped(reason);
    // Ended while our navigation loaded: that load failed.
    load_failure_ = stopped_reason_;
    changed_.Notify();
    EmitStatus("The page stopped. " + stopped_reason_);
    // Not while an operation waits on the view (which shows it when it ends), nor from inside
    // the engine's signal.
    stopped_page_due_ = true;
    if (drawing_ || loading_deferred_) return;
    Glib::signal_idle().connect_once([this, alive = alive_] {
        if (!*alive || !stopped_page_due_ || drawing_ || loading_deferred_) return;
        ShowStoppedPage();
    });
}

void WebKitBrowser::ShowStoppedPage() {
    stopped_page_due_ = false;
    if (!stopped_uri_) return;
    std::string page = LoadResourceText("pages/page_stopped.html");
    Fill(page, "{address}", Escaped(*stopped_uri_));
    Fill(page, "{reason}", Escaped(stopped_reason_));
    stopped_page_load_ = true;
    // Under the address that stopped, as browsers show it.
    webkit_web_view_load_alternate_html(view_.get(), page.c_str(), stopped_uri_->c_str(), nullptr);
}

}  // namespace vistrel
