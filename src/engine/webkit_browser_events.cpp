// The engine's signals and the page's messages, as the browser object's state and events.
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "engine/page_scripts.h"
#include "engine/webkit_browser.h"

namespace vistrel {

namespace {

// The names pages' scripts post their messages under.
constexpr char kFrameLoadedHandler[] = "vistrelFrameLoaded";
constexpr char kScrollWatcherHandler[] = "vistrelWatchesScrolling";
constexpr char kLazyFrameHandler[] = "vistrelLazyFrame";

using UserScriptPtr = std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)>;
using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Why the engine gave a blank page for `uri`.
std::string RefusedAddressText(const std::string& uri) {
    std::string text = "The browser engine refused to load " + uri + ".";
    // An address GLib cannot parse gives null here, and the text then stays at its first sentence.
    const UriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
    if (parsed) {
        const int port = g_uri_get_port(parsed.get());
        if (port > 0) {
            text += " Browsers do not connect to some ports, " + std::to_string(port) +
                    " among them, for safety.";
        }
    }
    return text;
}

}  // namespace

// Returns true when the decision has been made here and false when it is left to the engine's
// default handling. While navigations_ holds, an address it does not allow is ignored; otherwise
// nothing is touched.
bool WebKitBrowser::DecidePolicy(WebKitPolicyDecision* decision, PageNavigations::Kind kind) {
    // This test has to come before the cast below: kOther stands for decisions that are not
    // navigation policy decisions and carry no navigation action.
    if (kind == PageNavigations::Kind::kOther || !navigations_.Held()) return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (navigations_.Allows(kind, uri != nullptr ? uri : "",
                            webkit_navigation_action_is_redirect(action) != FALSE)) {
        return false;
    }
    // An ignored decision must be reported as handled, or the signal would go on to the engine's
    // default handler, which decides for itself.
    webkit_policy_decision_ignore(decision);
    return true;
}

// Follows one load through its stages: started, perhaps redirected, committed, finished. The
// engine also sends the finished event after a failure, so LoadFailed may already have run when
// that case is reached.
void WebKitBrowser::LoadChanged(int event) {
    health_.EngineAnswers();
    changed_.Notify();
    const char* uri = webkit_web_view_get_uri(view_.get());
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Our own page for one that stopped keeps the status text that says so.
            load_.Started(stopped_.LoadStarted());
            health_.LoadStarted();
            // Before the new document exists: its watcher reports may beat its commit.
            watches_scrolling_ = false;
            if (!load_.KeepsStatus()) {
                EmitStatus(std::string("Opening page ") + (uri ? uri : "") + "...");
            }
            break;
        case WEBKIT_LOAD_REDIRECTED:
            // The view's address is already the redirect's target here, so the status moves on to
            // the new one.
            EmitStatus(std::string("Opening page ") + (uri ? uri : "") + "...");
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // In place of an address it refuses (a port browsers keep away from) the engine
            // commits a blank page and reports no failure: our navigation failed.
            const auto refused = navigations_.RefusedFor(uri != nullptr ? uri : "");
            // An ordinary commit passes no text; a refused one passes the reason as the load's
            // failure. The status below is read back from load_, so it shows the failure load_
            // holds.
            load_.Committed(refused ? std::optional(RefusedAddressText(*refused)) : std::nullopt);
            if (const auto& failure = load_.Failure(); refused && failure) EmitStatus(*failure);
            navigations_.Committed();
            // A new document, whose scripts have not kept anything busy yet.
            health_.DocumentCommitted();
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // When load_ does not accept the end, the quiet time, the status and the completion
            // event are all left alone.
            if (!load_.Finished(stopped_.Showing())) break;
            // LoadDeferredContent counts the page as settled 1000 ms after this moment: with a
            // load finished at 10.0 s, a run at 10.4 s is told "not settled" and one at 11.2 s
            // "settled".
            quiet_since_ = MainLoopClock::now();
            if (!load_.KeepsStatus()) EmitStatus("Done");
            RaiseDocumentComplete();
            break;
        default:
            break;
    }
}

// Sorts a failure into three outcomes: the load gave way to another and no status is sent, it
// failed but the old document stays, or it failed and the document is replaced. A null error
// matches none of the codes and ends in the general message.
void WebKitBrowser::LoadFailed(const char* failing_uri, const GError* error) {
    health_.EngineAnswers();
    changed_.Notify();
    // Another load follows: a new navigation, or the media player taking the address over.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD)) {
        load_.GaveWay();
        return;
    }
    // The engine shows an error page for every other failure but this one (a download), which
    // leaves the document as it was.
    const bool kept = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    // Newer engines (2.54) report the port they keep away from themselves: said as the blank
    // page of older ones is.
    const bool refused = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                         WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) &&
                         failing_uri != nullptr;
    // The refusal text wins over the engine's own message. The last argument says whether the
    // document was lost, so it is false for a load that became a download.
    load_.Failed(refused            ? RefusedAddressText(failing_uri)
                 : error != nullptr ? error->message
                                    : "The page could not be loaded.",
                 !kept);
    if (const auto& failure = load_.Failure()) EmitStatus(*failure);
}

void WebKitBrowser::MouseTargetChanged(WebKitHitTestResult* hit) {
    const char* link = webkit_hit_test_result_context_is_link(hit)
                           ? webkit_hit_test_result_get_link_uri(hit)
                           : nullptr;
    std::string text = link != nullptr ? link : "";
    // The engine signals again for changes that leave the link the same, and those send nothing.
    // Moving from a link to plain text sends one empty status, which clears the link's address.
    if (text == link_status_) return;
    link_status_ = text;
    EmitStatus(text);
}

void WebKitBrowser::WebProcessTerminated(int reason) {
    // The address it showed, before the view forgets it.
    const char* uri = webkit_web_view_get_uri(view_.get());
    // DocumentGone stands first because it changes load_ and must run even while the stopped page
    // is showing; with the operands swapped, && would skip it.
    const bool had_page = load_.DocumentGone() && !stopped_.Showing();
    // Not on our own account: the engine had started it and tells of its end.
    const bool ours = health_.Ended();
    // Comes after load_ and health_ have taken in the end, so that a waiter looking again at its
    // condition finds the new state.
    changed_.Notify();
    dialog_.Gone();
    // An end of our own making still needs the updates above; it is just not raised as an event.
    if (ours) return;
    if (!had_page || uri == nullptr || *uri == '\0') return;
    WebProcessEnded(uri, reason);
}

// Every handler gets this object as a bare pointer, so the object must outlive the connections.
// The unary plus turns each captureless lambda into the plain function pointer that G_CALLBACK can
// cast.
void WebKitBrowser::ConnectEngineSignals() {
    WebKitWebView* view = view_.get();
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // Each message signal is connected before its handler is registered, so no early message is
    // missed. The part after "::" must equal the registered name, or the messages arrive nowhere.
    g_signal_connect(content, "script-message-received::vistrelFrameLoaded",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer self) {
                         // The same event as at the end of a load, so one page can raise it
                         // several times, once for each message from its frames.
                         static_cast<WebKitBrowser*>(self)->RaiseDocumentComplete();
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler(content, kFrameLoadedHandler,
                                                                kScriptWorld);
    // The content manager keeps its own reference, so ours may be dropped at the end of this
    // function. The script must run in the world its handler was registered for, since other
    // worlds do not see that handler.
    const UserScriptPtr frame_loaded(
        webkit_user_script_new_for_world(
            scripts_.frame_loaded.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr),
        &webkit_user_script_unref);
    webkit_user_content_manager_add_script(content, frame_loaded.get());

    g_signal_connect(content, "script-message-received::vistrelLazyFrame",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer self) {
                         // A message that is not a string carries no address and is dropped.
                         if (!jsc_value_is_string(value)) return;
                         const GCharPtr uri(jsc_value_to_string(value));
                         // The permission does not last: LoadDeferredContent has navigations_
                         // forget its frames when a run ends.
                         static_cast<WebKitBrowser*>(self)->navigations_.AllowFrame(uri.get());
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler(content, kLazyFrameHandler,
                                                                kScriptWorld);

    g_signal_connect(content, "script-message-received::vistrelWatchesScrolling",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
                         auto& self = *static_cast<WebKitBrowser*>(data);
                         // LoadDeferredContent passes this on as "walk", and it holds until the
                         // next load starts.
                         self.watches_scrolling_ = true;
                         self.changed_.Notify();
                     }),
                     this);
    // Null means the page's own script world. Isolated worlds share the document but not its
    // script objects, so the handler and the watcher both belong here.
    webkit_user_content_manager_register_script_message_handler(content, kScrollWatcherHandler,
                                                                nullptr);
    // Added at document start, before the page's own scripts run, and to the top frame alone, so
    // subframes do not set the flag.
    const UserScriptPtr watcher(
        webkit_user_script_new(scripts_.scroll_watcher.c_str(),
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
        &webkit_user_script_unref);
    webkit_user_content_manager_add_script(content, watcher.get());

    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         static_cast<WebKitBrowser*>(self)->LoadChanged(event);
                     }),
                     this);
    g_signal_connect(
        view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer self) -> gboolean {
            using Kind = PageNavigations::Kind;
            // Response decisions, among others, become kOther, which DecidePolicy leaves to the
            // engine.
            const Kind kind =
                type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION   ? Kind::kNavigation
                : type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? Kind::kNewWindow
                                                                        : Kind::kOther;
            return static_cast<WebKitBrowser*>(self)->DecidePolicy(decision, kind) ? TRUE : FALSE;
        }),
        this);
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* failing_uri,
                                    GError* error, gpointer self) -> gboolean {
                         static_cast<WebKitBrowser*>(self)->LoadFailed(failing_uri, error);
                         // FALSE lets the engine go on to show its own error page.
                         return FALSE;
                     }),
                     this);
    g_signal_connect(
        view, "mouse-target-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
            static_cast<WebKitBrowser*>(self)->MouseTargetChanged(hit);
        }),
        this);
    g_signal_connect(
        view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
            static_cast<WebKitBrowser*>(self)->WebProcessTerminated(reason);
        }),
        this);
}

}  // namespace vistrel
