// What a page asks of the browser around it: dialogs, printing, new windows.
#include <webkit/webkit.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/webkit_browser.h"

namespace vistrel {

namespace {

// The widget the engine shows a page's dialog in, inside the view. Not public API: when it is
// not found, the dialog is answered through the API, which leaves the widget on screen.
constexpr char kEngineDialogWidget[] = "WebKitScriptDialogImpl";

// The first button inside `widget`, depth first: the engine's dialogs put "Cancel" (or the one
// "Close" of an alert) first.
GtkWidget* FirstButton(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* button = FirstButton(child)) return button;
    }
    return nullptr;
}

// The notice, taken back in the answer's callback, that the page went on after a dialog.
struct DialogAnswered {
    std::shared_ptr<bool> alive;
    WebKitBrowser* browser;
    unsigned dialog;
};

}  // namespace

bool WebKitBrowser::ScriptDialog(WebKitScriptDialog* dialog) {
    if (navigations_.Held() || answer_page_questions_) {
        // A snapshot holds the view, hidden, or no one is there to ask: answered as by a browser
        // that cannot ask. Alert dismissed, prompt without a value (both the default when
        // handled), confirm "cancel"; leaving the page "cancel" while a snapshot holds it, else
        // "leave" (for the next address).
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
            type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            webkit_script_dialog_confirm_set_confirmed(
                dialog, type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && !navigations_.Held()
                            ? TRUE
                            : FALSE);
        }
        return true;
    }
    // Shown by the engine in the view. The page's thread waits for the answer, so a script of
    // ours started now answers right after it: that tells the dialog has gone.
    const char* message = webkit_script_dialog_get_message(dialog);
    const unsigned number = dialog_.Shown(PageDialog::Handle(webkit_script_dialog_ref(dialog)),
                                          message != nullptr ? message : "");
    changed_.Notify();
    auto pending = std::make_unique<DialogAnswered>(DialogAnswered{alive_, this, number});
    webkit_web_view_evaluate_javascript(
        view_.get(), "0", -1, kScriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<DialogAnswered> notice(static_cast<DialogAnswered*>(data));
            GError* error = nullptr;
            const GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, &error));
            const GErrorPtr error_owner(error);
            // An error says the page went away, which ends its dialog too.
            if (!*notice->alive || !notice->browser->dialog_.Answered(notice->dialog)) return;
            notice->browser->changed_.Notify();
        },
        pending.release());
    return false;
}

void WebKitBrowser::ConnectPageRequests() {
    WebKitWebView* view = view_.get();
    g_signal_connect(
        view, "script-dialog",
        G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
            return static_cast<WebKitBrowser*>(self)->ScriptDialog(dialog) ? TRUE : FALSE;
        }),
        this);
    g_signal_connect(view, "print",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer data) {
                         // The print dialog would hold every wait of the program until a person
                         // answers it.
                         auto& self = *static_cast<WebKitBrowser*>(data);
                         self.EmitStatus("The page asked to be printed; Vistrel does not print.");
                         // Not replaced by the "Done" of the load that asked.
                         self.load_.KeepStatus();
                         return TRUE;
                     }),
                     this);
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView* web_view, WebKitNavigationAction* action,
                                    gpointer self) -> GtkWidget* {
                         // One window: what would open in a new one loads here, unless a
                         // snapshot holds the page.
                         if (!static_cast<WebKitBrowser*>(self)->navigations_.Held()) {
                             webkit_web_view_load_request(
                                 web_view, webkit_navigation_action_get_request(action));
                         }
                         return nullptr;
                     }),
                     this);
}

void WebKitBrowser::DismissShownDialog() {
    const PageDialog::Handle dialog = dialog_.Dismiss();
    changed_.Notify();
    if (!dialog) return;
    for (GtkWidget* child = gtk_widget_get_first_child(widget_->gobj()); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (std::strcmp(G_OBJECT_TYPE_NAME(child), kEngineDialogWidget) != 0) continue;
        if (GtkWidget* cancel = FirstButton(child)) {
            gtk_widget_activate(cancel);
            return;
        }
    }
    webkit_script_dialog_close(dialog.get());
}

}  // namespace vistrel
