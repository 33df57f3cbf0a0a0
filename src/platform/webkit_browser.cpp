#include "platform/webkit_browser.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/app_error.h"
#include "platform/surface.h"

namespace vistrel {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Our scripts run here: a page's scripts can neither see nor change what they read.
constexpr char kWorld[] = "vistrel";
constexpr char kFrameLoadedHandler[] = "vistrelFrameLoaded";
constexpr char kScrollWatcherHandler[] = "vistrelWatchesScrolling";
constexpr char kLazyFrameHandler[] = "vistrelLazyFrame";

// Still drawn by GTK (its alpha is a whole 1/255), yet not to be seen.
constexpr double kAlmostTransparent = 0.005;

constexpr milliseconds kScriptLimit{5000};
constexpr milliseconds kLayoutLimit{5000};
// Reading the size waits less: an unanswered wait is no error there, the old layout is read.
constexpr milliseconds kSizeLayoutLimit{1000};
constexpr milliseconds kCacheLimit{5000};
constexpr GTimeSpan kRecentWrites = 5 * G_TIME_SPAN_SECOND;
// The largest drawing the engine manages (1200 x 440,000) took about 5 s.
constexpr milliseconds kSnapshotLimit{60000};

// Frames report their own completion; the page's comes from the engine's load-finished event,
// which also follows a failed load.
constexpr char kFrameLoadedScript[] = R"js(
(() => {
  if (window === window.top) return;
  const report = () => {
    try { window.webkit.messageHandlers.vistrelFrameLoaded.postMessage(location.href); }
    catch (e) {}
  };
  if (document.readyState === 'complete') report();
  else addEventListener('load', report, { once: true });
})();
)js";

// Runs in the page's own world before its scripts: tells us once when the page watches what
// comes into view (an intersection observer, a scroll or wheel listener or handler property,
// an onscroll attribute in the markup), the way pages load pictures on scrolling. Only such a
// page is taken through its height before a drawing; the page's own behaviour is unchanged.
constexpr char kScrollWatcherScript[] = R"js(
(() => {
  let told = false;
  const tell = () => {
    if (told) return;
    told = true;
    try { window.webkit.messageHandlers.vistrelWatchesScrolling.postMessage(''); } catch (e) {}
  };
  const Observer = window.IntersectionObserver;
  if (Observer && Observer.prototype.observe) {
    const observe = Observer.prototype.observe;
    Observer.prototype.observe = function (...args) { tell(); return observe.apply(this, args); };
  }
  const listen = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, ...args) {
    if (type === 'scroll' || type === 'wheel') tell();
    return listen.call(this, type, ...args);
  };
  // The window's handler properties are its own; the others come from the prototypes.
  for (const target of [window, Window.prototype, Document.prototype, HTMLElement.prototype]) {
    for (const name of ['onscroll', 'onwheel']) {
      const property = Object.getOwnPropertyDescriptor(target, name);
      if (!property || !property.set || !property.configurable) continue;
      const set = property.set;
      Object.defineProperty(target, name, {
        ...property,
        set(value) { if (value) tell(); return set.call(this, value); },
      });
    }
  }
  listen.call(document, 'DOMContentLoaded', () => {
    if (document.querySelector('[onscroll], [onwheel]')) tell();
  });
})();
)js";

// The root's size takes in the body's margins; the body's own is larger where it scrolls itself.
constexpr char kBodySizeScript[] = R"js(
(() => {
  const body = document.body, root = document.documentElement;
  if (!body) return null;
  return JSON.stringify([Math.max(body.scrollWidth, root.scrollWidth),
                         Math.max(body.scrollHeight, root.scrollHeight)]);
})()
)js";

// The viewport, and the part of it that scroll bars leave to the content.
constexpr char kViewportScript[] = R"js(
(() => {
  const scroller = document.scrollingElement || document.documentElement;
  return JSON.stringify([innerWidth, innerHeight,
                         scroller ? scroller.clientWidth : innerWidth,
                         scroller ? scroller.clientHeight : innerHeight]);
})()
)js";

// What stands for a classic scroll bar: the engine leaves it out of its drawings. The colour
// is that of the track the engine draws on screen.
constexpr std::uint32_t kScrollBarTrack = 0xFFFCFCFC;

constexpr char kScrollBarScript[] = R"js(
String(Math.max(0, innerWidth - (document.scrollingElement || document.documentElement).clientWidth))
)js";

// Before a drawing of the whole document: the engine lays fixed elements out against the whole
// document then (a banner at the viewport's bottom lands at the document's end), so they are
// made absolute where a reader sees them at the top of the page; kUnpinScript puts them back.
// Then gives the document's size and the colour its canvas shows where no content is (the
// root's background, else the body's, which propagates to it; white where both are clear).
constexpr char kPinAndMeasureScript[] = R"js(
(() => {
  const root = document.documentElement;
  if (!root) return null;
  const x = scrollX, y = scrollY;
  const pinned = [];
  for (const element of root.querySelectorAll('*')) {
    if (getComputedStyle(element).position !== 'fixed' || element.getClientRects().length === 0)
      continue;
    pinned.push({ element, rect: element.getBoundingClientRect(),
                  style: element.getAttribute('style') });
  }
  for (const p of pinned) p.element.style.setProperty('position', 'absolute', 'important');
  // Against the initial containing block an absolute element sits where the fixed one did at
  // the top; inside a positioned ancestor it is moved there.
  for (const p of pinned) {
    const now = p.element.getBoundingClientRect();
    const dx = p.rect.left - (now.left + x), dy = p.rect.top - (now.top + y);
    if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) continue;
    const computed = getComputedStyle(p.element);
    const set = (name, value) => p.element.style.setProperty(name, value, 'important');
    set('box-sizing', 'border-box');
    set('width', now.width + 'px');
    set('height', now.height + 'px');
    set('left', (parseFloat(computed.left) + dx) + 'px');
    set('top', (parseFloat(computed.top) + dy) + 'px');
    set('right', 'auto');
    set('bottom', 'auto');
  }
  window.vistrelPinned = pinned;

  const context = document.createElement('canvas').getContext('2d');
  const rgba = (colour) => {
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = 'rgba(0, 0, 0, 0)';
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    return context.getImageData(0, 0, 1, 1).data;
  };
  let colour = [255, 255, 255];
  for (const element of [root, document.body]) {
    if (!element) continue;
    const c = rgba(getComputedStyle(element).backgroundColor);
    if (c[3] === 0) continue;
    const a = c[3] / 255;
    colour = [0, 1, 2].map((i) => Math.round(c[i] * a + 255 * (1 - a)));
    break;
  }
  return JSON.stringify([root.scrollWidth, root.scrollHeight, ...colour]);
})()
)js";

constexpr char kUnpinScript[] = R"js(
(() => {
  for (const p of window.vistrelPinned || []) {
    // Read first: the engine brings the attribute up to date with changed styles lazily, and
    // removing one that is behind leaves an empty attribute.
    p.element.getAttribute('style');
    if (p.style === null) p.element.removeAttribute('style');
    else p.element.setAttribute('style', p.style);
  }
  window.vistrelPinned = [];
})()
)js";

// Brings in what the page defers: lazy images and frames made eager, the page taken through
// its whole height and back to its top (for scripts that load images as they come into view),
// then waits for images, made-eager frames and web fonts. Keeps its own deadline, `limit`
// milliseconds, whatever the page does, and stops early when kStopDeferredScript names its
// `run`; the caller's wait is the hard bound.
constexpr char kDeferredContentBody[] = R"js(
const deadline = performance.now() + limit;
const over = () => performance.now() >= deadline || window.vistrelStoppedRun === run;
const pause = (ms) => new Promise((done) =>
    setTimeout(done, over() ? 0 : Math.min(ms, deadline - performance.now())));
// Past the next rendering update, in which the page's scroll handlers and intersection
// observers see the new position: its animation frame callbacks come first, so the task after.
const frame = () => Promise.race([
  new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))), pause(100)]);

const frames = [];
let madeEager = 0;
for (const element of document.querySelectorAll('img[loading], iframe[loading]')) {
  if (element.loading !== 'lazy') continue;
  ++madeEager;
  if (element instanceof HTMLIFrameElement) {
    const entry = { loaded: false };
    element.addEventListener('load', () => { entry.loaded = true; }, { once: true });
    frames.push(entry);
    // Let through while the page's own navigations are held.
    try {
      window.webkit.messageHandlers.vistrelLazyFrame.postMessage(
          element.hasAttribute('srcdoc') ? 'about:srcdoc' : element.src);
    } catch (e) {}
  }
  element.loading = 'eager';
}

// Pictures made eager start loading in the next rendering update.
if (madeEager > 0 || walk) await frame();
if (walk) {
  const root = document.scrollingElement || document.documentElement;
  const step = Math.max(100, innerHeight);
  for (let y = step; !over(); y += step) {
    const bottom = root.scrollHeight - innerHeight;
    if (y - step >= bottom) break;
    scrollTo(0, Math.min(y, bottom));
    await frame();
  }
  scrollTo(0, 0);
  await frame();
}

let fontsReady = !document.fonts;
if (document.fonts) document.fonts.ready.then(() => { fontsReady = true; });
const waiting = () => !fontsReady ||
    Array.from(document.images).some((image) => !image.complete) ||
    frames.some((entry) => !entry.loaded);
while (!over() && waiting()) await pause(20);
return waiting() ? 'timeout' : 'complete';
)js";

// Sent when the caller's wait ends first: the walk stops and the page is at its top as soon
// as it gives its thread back.
constexpr char kStopDeferredScript[] = "window.vistrelStoppedRun = %u; scrollTo(0, 0);";

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct WebsiteDataListFree {
    void operator()(GList* list) const {
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    }
};
using WebsiteDataList = std::unique_ptr<GList, WebsiteDataListFree>;

void UnrefView(WebKitWebView* view) {
    if (view != nullptr) g_object_unref(view);
}

// Iterates the default main context until `ready` holds or `deadline` passes.
bool IterateUntil(const std::function<bool()>& ready, Clock::time_point deadline) {
    if (ready()) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(left) + 1,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!ready() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return ready();
}

// One asynchronous engine call. The engine's callback may come after the waiting side has
// given up, or after the browser is gone: it only ever touches this shared state.
template <typename Result>
struct Pending {
    using Finish = Result (*)(GObject* source, GAsyncResult* result);

    explicit Pending(Finish f) : finish(f) {}

    // The user data for the engine call; the callback takes its share back.
    static gpointer Share(const std::shared_ptr<Pending>& self) {
        return std::make_unique<std::shared_ptr<Pending>>(self).release();
    }
    static void Ready(GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Pending>> share(
            static_cast<std::shared_ptr<Pending>*>(data));
        Pending& self = **share;
        self.result = self.finish(source, result);
        self.done = true;
    }

    Finish finish;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    bool done = false;
    Result result{};
};

struct ScriptValue {
    bool ok = false;
    std::optional<std::string> value;
};

ScriptValue ToScriptValue(JSCValue* value, GError* error) {
    const ErrorPtr error_owner(error);
    const GObjectPtr<JSCValue> value_owner(value);
    ScriptValue answer;
    if (value == nullptr) return answer;
    answer.ok = true;
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return answer;
    char* text =
        jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    if (text != nullptr) {
        answer.value = text;
        g_free(text);
    }
    return answer;
}

ScriptValue FinishScript(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    return ToScriptValue(value, error);
}

ScriptValue FinishFunction(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    return ToScriptValue(value, error);
}

using TexturePtr = GObjectPtr<GdkTexture>;

TexturePtr FinishSnapshot(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    GdkTexture* texture =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const ErrorPtr error_owner(error);
    return TexturePtr(texture);
}

WebsiteDataList FinishFetch(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                              result, &error);
    const ErrorPtr error_owner(error);
    return WebsiteDataList(records);
}

bool FinishRemove(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    const gboolean removed = webkit_website_data_manager_remove_finish(
        WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    const ErrorPtr error_owner(error);
    return removed != FALSE;
}

bool FinishClear(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    const gboolean cleared = webkit_website_data_manager_clear_finish(
        WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    const ErrorPtr error_owner(error);
    return cleared != FALSE;
}

std::string Trim(const std::string& text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), space);
    auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

// "scheme:" in front, where what follows the colon is not a port number ("localhost:8080").
bool HasScheme(const std::string& text) {
    if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':') {
            return i + 1 >= text.size() ||
                   std::isdigit(static_cast<unsigned char>(text[i + 1])) == 0;
        }
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Fills the parts of `into` that a drawing of `width` x `height` at its top-left left over.
void FillBeyond(Surface& into, int width, int height, std::uint32_t argb) {
    const int rows = std::min(height, into.Height());
    if (width < into.Width()) {
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(into.Row(y));
            std::fill(row + std::max(width, 0), row + into.Width(), argb);
        }
    }
    for (int y = std::max(rows, 0); y < into.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(into.Row(y));
        std::fill(row, row + into.Width(), argb);
    }
}

std::chrono::microseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

}  // namespace

bool EngineCanDraw(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    if (width < 1 || height < 1) return false;
    // Checked by division so that no product can overflow.
    return width <= kLimit / 4 / height && width * height * 4 < kLimit;
}

std::string AddressToUri(const std::string& address) {
    const std::string text = Trim(address);
    if (!text.empty() && text.front() == '/') {
        char* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
        if (uri != nullptr) {
            std::string result(uri);
            g_free(uri);
            return result;
        }
        return text;
    }
    if (text.empty() || HasScheme(text)) return text;
    const bool has_space =
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return has_space ? text : "http://" + text;
}

// Sets a flag for the length of an operation that waits, and afterwards starts a navigation
// that was asked for meanwhile. Does nothing at its end when the browser has been destroyed.
class WebKitBrowser::BusyScope {
public:
    BusyScope(WebKitBrowser& browser, bool& flag)
        : browser_(browser), flag_(flag), alive_(browser.alive_) {
        flag_ = true;
    }
    ~BusyScope() {
        if (!*alive_) return;
        flag_ = false;
        if (!browser_.drawing_ && !browser_.loading_deferred_ && browser_.held_navigation_) {
            const std::string address = std::move(*browser_.held_navigation_);
            browser_.held_navigation_.reset();
            browser_.Navigate(address);
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    WebKitBrowser& browser_;
    bool& flag_;
    std::shared_ptr<bool> alive_;
};

// The engine's signals, forwarded to the browser object they were connected for.
struct WebKitBrowserEvents {
    static void WatchesScrolling(WebKitUserContentManager*, JSCValue*, gpointer data) {
        static_cast<WebKitBrowser*>(data)->watches_scrolling_ = true;
    }

    static void LazyFrame(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        if (!jsc_value_is_string(value)) return;
        char* uri = jsc_value_to_string(value);
        static_cast<WebKitBrowser*>(data)->allowed_frames_.emplace_back(uri);
        g_free(uri);
    }

    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        auto& self = *static_cast<WebKitBrowser*>(data);
        if (!self.hold_page_navigations_ ||
            (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
             type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri != nullptr ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            // Our own load, and the server's redirects of it until it commits.
            const auto& own = self.own_navigation_;
            if (!own.empty() && (webkit_navigation_action_is_redirect(action) ||
                                 std::find(own.begin(), own.end(), target) != own.end())) {
                return FALSE;
            }
            auto& frames = self.allowed_frames_;
            const auto frame = std::find(frames.begin(), frames.end(), target);
            if (frame != frames.end()) {
                frames.erase(frame);
                return FALSE;
            }
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto& self = *static_cast<WebKitBrowser*>(data);
        const char* uri = webkit_web_view_get_uri(view);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                // After a failure this is the engine's error page, which keeps the error as
                // the status text.
                self.keep_failure_status_ = self.error_page_follows_;
                self.error_page_follows_ = false;
                self.load_cancelled_ = false;
                self.process_gone_ = false;
                // Before the new document exists: its watcher reports may beat its commit.
                self.watches_scrolling_ = false;
                if (!self.keep_failure_status_) {
                    self.EmitStatus(std::string("Opening page ") + (uri ? uri : "") + "...");
                }
                break;
            case WEBKIT_LOAD_REDIRECTED:
                self.EmitStatus(std::string("Opening page ") + (uri ? uri : "") + "...");
                break;
            case WEBKIT_LOAD_COMMITTED:
                self.committed_ = true;
                self.own_navigation_.clear();
                break;
            case WEBKIT_LOAD_FINISHED:
                // A load that gave way to another one has no document of its own to report; a
                // failed one is reported when its error page has loaded.
                if (self.load_cancelled_ || self.error_page_follows_) break;
                if (!self.keep_failure_status_) self.EmitStatus("Done");
                self.RaiseDocumentComplete();
                break;
        }
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error,
                               gpointer data) {
        auto& self = *static_cast<WebKitBrowser*>(data);
        // Another load follows: a new navigation, or the media player taking the address over.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD)) {
            self.load_cancelled_ = true;
            return FALSE;
        }
        self.EmitStatus(error != nullptr ? error->message : "");
        // The engine shows an error page for every other failure but this one (a download),
        // which leaves the document as it was.
        const bool kept =
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        self.error_page_follows_ = !kept;
        self.keep_failure_status_ = kept;
        return FALSE;
    }

    static void MouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
        auto& self = *static_cast<WebKitBrowser*>(data);
        const char* link = webkit_hit_test_result_context_is_link(hit)
                               ? webkit_hit_test_result_get_link_uri(hit)
                               : nullptr;
        std::string text = link != nullptr ? link : "";
        if (text == self.link_status_) return;
        self.link_status_ = text;
        self.EmitStatus(text);
    }

    static void WebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                     gpointer data) {
        auto& self = *static_cast<WebKitBrowser*>(data);
        self.process_gone_ = true;
        self.committed_ = false;
        ++self.process_deaths_;
    }

    static void FrameLoaded(WebKitUserContentManager*, JSCValue*, gpointer data) {
        static_cast<WebKitBrowser*>(data)->RaiseDocumentComplete();
    }
};

WebKitBrowser::WebKitBrowser()
    : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())), &UnrefView),
      alive_(std::make_shared<bool>(true)) {
    WebKitWebView* view = view_.get();
    // Wrapping needs gtkmm's types registered, which Gtk::Application does but gtk_init not.
    Gtk::init_gtkmm_internals();
    widget_ = Glib::wrap(GTK_WIDGET(view));

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::vistrelFrameLoaded",
                     G_CALLBACK(WebKitBrowserEvents::FrameLoaded), this);
    webkit_user_content_manager_register_script_message_handler(content, kFrameLoadedHandler,
                                                                kWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kFrameLoadedScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    g_signal_connect(content, "script-message-received::vistrelLazyFrame",
                     G_CALLBACK(WebKitBrowserEvents::LazyFrame), this);
    webkit_user_content_manager_register_script_message_handler(content, kLazyFrameHandler, kWorld);

    g_signal_connect(content, "script-message-received::vistrelWatchesScrolling",
                     G_CALLBACK(WebKitBrowserEvents::WatchesScrolling), this);
    webkit_user_content_manager_register_script_message_handler(content, kScrollWatcherHandler,
                                                                nullptr);
    WebKitUserScript* watcher =
        webkit_user_script_new(kScrollWatcherScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, watcher);
    webkit_user_script_unref(watcher);

    g_signal_connect(view, "load-changed", G_CALLBACK(WebKitBrowserEvents::LoadChanged), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(WebKitBrowserEvents::DecidePolicy), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(WebKitBrowserEvents::LoadFailed), this);
    g_signal_connect(view, "mouse-target-changed",
                     G_CALLBACK(WebKitBrowserEvents::MouseTargetChanged), this);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(WebKitBrowserEvents::WebProcessTerminated), this);
}

WebKitBrowser::~WebKitBrowser() {
    // Waits still on the stack see this and return without touching the object.
    *alive_ = false;
    WebKitWebView* view = view_.get();
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
    g_signal_handlers_disconnect_by_data(view, this);
    // The view itself lives on while the window's layout still holds it.
}

void WebKitBrowser::RaiseDocumentComplete() {
    // Raised from the main loop, not from inside the engine's own signal: the handlers wait for
    // the engine's answers in nested main-loop iterations, which must not run inside its
    // dispatch of the load event. A handler may destroy the browser.
    Glib::signal_idle().connect_once([this, alive = alive_] {
        if (*alive) signal_document_complete.emit();
    });
}

void WebKitBrowser::EmitStatus(const std::string& text) { signal_status_text_change.emit(text); }

bool WebKitBrowser::HasDocument() const {
    return committed_ && !process_gone_ && webkit_web_view_get_uri(view_.get()) != nullptr;
}

template <typename P>
bool WebKitBrowser::Await(const std::shared_ptr<P>& pending, milliseconds limit) {
    const std::shared_ptr<bool> alive = alive_;
    const unsigned deaths = process_deaths_;
    // `alive` is looked at first: once it is false, `this` is gone.
    IterateUntil([&] { return pending->done || !*alive || process_deaths_ != deaths; },
                 Clock::now() + limit);
    if (!pending->done) g_cancellable_cancel(pending->cancellable.get());
    return pending->done;
}

WebKitBrowser::ScriptAnswer WebKitBrowser::RunScript(const std::string& script,
                                                     milliseconds limit) {
    auto pending = std::make_shared<Pending<ScriptValue>>(&FinishScript);
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), kWorld, nullptr,
                                        pending->cancellable.get(), &Pending<ScriptValue>::Ready,
                                        Pending<ScriptValue>::Share(pending));
    if (!Await(pending, limit)) return {};
    return ScriptAnswer{pending->result.ok, pending->result.value};
}

void WebKitBrowser::Navigate(const std::string& address) {
    // Loading now would change the document under an operation that waits for it.
    if (drawing_ || loading_deferred_) {
        held_navigation_ = address;
        return;
    }
    // Known before the engine asks whether it may go there, which held page navigations need.
    const std::string uri = AddressToUri(address);
    own_navigation_ = {uri};
    webkit_web_view_load_uri(view_.get(), uri.c_str());
    // The engine's own spelling of it.
    const char* reported = webkit_web_view_get_uri(view_.get());
    if (reported != nullptr && uri != reported) own_navigation_.emplace_back(reported);
}

void WebKitBrowser::HoldPageNavigations(bool hold) {
    hold_page_navigations_ = hold;
    if (!hold) allowed_frames_.clear();
}

std::string WebKitBrowser::DescribeDrawResult(std::int32_t result) {
    switch (result) {
        case draw_result::kBusy:
            return "The browser was still busy drawing the page.";
        case draw_result::kEmptyView:
            return "The browser view has no width or no height to draw.";
        case draw_result::kTooLarge:
            return "The page is too large for the browser engine to draw: a drawing must stay "
                   "below 2 GiB (4 bytes a pixel).";
        case draw_result::kNoDocument:
            return "No page is loaded in the browser, or its web process has ended.";
        case draw_result::kLayoutTimeout:
            return "The page did not take the size of the browser view in time.";
        case draw_result::kEngineFailed:
            return "The browser engine refused or failed to draw the page, or its web process "
                   "died.";
        case draw_result::kWrongSize:
            return "The browser engine drew the page at another size than the view's.";
        case draw_result::kOutOfMemory:
            return "There is not enough memory to take over the browser engine's drawing.";
        default:
            return "The browser engine could not draw the page (code " + std::to_string(result) +
                   ").";
    }
}

ScrollSize WebKitBrowser::BodyScrollSize() {
    const auto no_document = [] {
        return AppError(error_number::kObjectRequired,
                        "Object required: no document is loaded in the browser.");
    };
    if (!HasDocument()) throw no_document();
    // Right after the view has been resized the page still has its old layout. A view that is
    // not on screen is given no new size to wait for.
    const long width = std::lround(Width());
    const long height = std::lround(Height());
    if (widget_->get_mapped() && widget_->get_width() > 0 && widget_->get_height() > 0 &&
        width >= 1 && height >= 1 && EngineCanDraw(width, height)) {
        const std::shared_ptr<bool> alive = alive_;
        int content_width = 0, content_height = 0;
        WaitForLayout(static_cast<int>(width), static_cast<int>(height), kSizeLayoutLimit,
                      content_width, content_height);
        if (!*alive) {
            throw AppError(error_number::kAutomationError,
                           "The browser was closed while reading the document's size.");
        }
        if (!HasDocument()) throw no_document();
    }
    const ScriptAnswer answer = RunScript(kBodySizeScript, kScriptLimit);
    if (!answer.ok) {
        throw AppError(error_number::kAutomationError,
                       "The browser engine did not give the document's size.");
    }
    ScrollSize size;
    if (!answer.value ||
        std::sscanf(answer.value->c_str(), "[%d,%d]", &size.width, &size.height) != 2) {
        throw AppError(error_number::kObjectRequired,
                       "Object required: the loaded document has no body.");
    }
    return size;
}

std::string WebKitBrowser::LocationName() {
    const char* title = webkit_web_view_get_title(view_.get());
    return title != nullptr ? title : "";
}

bool WebKitBrowser::WaitForLayout(int width, int height, milliseconds limit, int& content_width,
                                  int& content_height) {
    const std::shared_ptr<bool> alive = alive_;
    const auto deadline = Clock::now() + limit;
    const unsigned deaths = process_deaths_;
    while (true) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const ScriptAnswer answer = RunScript(kViewportScript, left);
        if (!*alive || process_deaths_ != deaths) return false;
        int inner_width = 0, inner_height = 0;
        if (answer.ok && answer.value &&
            std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d]", &inner_width, &inner_height,
                        &content_width, &content_height) == 4 &&
            inner_width == width && inner_height == height) {
            return true;
        }
        // Give GTK a frame to allocate the view and the engine time to take its size.
        IterateUntil([&] { return !*alive; }, std::min(deadline, Clock::now() + milliseconds(4)));
        if (!*alive) return false;
    }
}

// Puts back what kPinAndMeasureScript changed, at the end of a drawing, without waiting.
class WebKitBrowser::Unpin {
public:
    explicit Unpin(WebKitBrowser& browser) : browser_(browser), alive_(browser.alive_) {}
    ~Unpin() {
        if (!*alive_) return;
        webkit_web_view_evaluate_javascript(browser_.view_.get(), kUnpinScript, -1, kWorld, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    Unpin(const Unpin&) = delete;
    Unpin& operator=(const Unpin&) = delete;

private:
    WebKitBrowser& browser_;
    std::shared_ptr<bool> alive_;
};

std::int32_t WebKitBrowser::Draw(Surface& into, bool whole_document) {
    if (drawing_) return draw_result::kBusy;
    const long width = std::lround(Width());
    const long height = std::lround(Height());
    if (width < 1 || height < 1) return draw_result::kEmptyView;
    if (!EngineCanDraw(width, height)) return draw_result::kTooLarge;
    if (!HasDocument()) return draw_result::kNoDocument;

    const std::shared_ptr<bool> alive = alive_;
    const BusyScope busy(*this, drawing_);
    const unsigned deaths = process_deaths_;
    stages_ = DrawStages{};

    auto start = Clock::now();
    int content_width = 0, content_height = 0;
    if (!WaitForLayout(static_cast<int>(width), static_cast<int>(height), kLayoutLimit,
                       content_width, content_height)) {
        if (!*alive) return draw_result::kEngineFailed;
        return process_deaths_ != deaths ? draw_result::kEngineFailed : draw_result::kLayoutTimeout;
    }
    stages_.layout_wait = Since(start);

    // What fills the surface beyond the drawing: the scroll bars' place in a drawing of the
    // view, the page's background beyond one of the document.
    std::uint32_t background = kScrollBarTrack;
    std::optional<Unpin> unpin;
    if (whole_document) {
        const ScriptAnswer answer = RunScript(kPinAndMeasureScript, kScriptLimit);
        if (!*alive) return draw_result::kEngineFailed;
        // Runs after whatever comes next in the page, the drawing included.
        unpin.emplace(*this);
        int doc_width = 0, doc_height = 0, r = 255, g = 255, b = 255;
        if (!answer.ok || !answer.value ||
            std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d,%d]", &doc_width, &doc_height, &r, &g,
                        &b) != 5) {
            return draw_result::kNoDocument;
        }
        if (!EngineCanDraw(doc_width, doc_height)) return draw_result::kTooLarge;
        background = 0xFF000000u | static_cast<std::uint32_t>(r & 0xFF) << 16 |
                     static_cast<std::uint32_t>(g & 0xFF) << 8 |
                     static_cast<std::uint32_t>(b & 0xFF);
    }

    start = Clock::now();
    auto pending = std::make_shared<Pending<TexturePtr>>(&FinishSnapshot);
    webkit_web_view_get_snapshot(
        view_.get(),
        whole_document ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, pending->cancellable.get(), &Pending<TexturePtr>::Ready,
        Pending<TexturePtr>::Share(pending));
    const bool answered = Await(pending, kSnapshotLimit);
    if (!*alive) return draw_result::kEngineFailed;
    stages_.snapshot = Since(start);
    TexturePtr texture = std::move(pending->result);
    if (!answered || !texture) return draw_result::kEngineFailed;

    const int texture_width = gdk_texture_get_width(texture.get());
    const int texture_height = gdk_texture_get_height(texture.get());
    stages_.drawn_width = texture_width;
    stages_.drawn_height = texture_height;
    // The view's drawing leaves classic scroll bars out.
    const bool whole_view = texture_width == width && texture_height == height;
    const bool content_only = texture_width == content_width && texture_height == content_height;
    if (!whole_document && !whole_view && !content_only) return draw_result::kWrongSize;

    start = Clock::now();
    if (texture_width <= into.Width() && texture_height <= into.Height()) {
        // The usual case, a surface of the size BodyScrollSize gave: no copy in between.
        gdk_texture_download(texture.get(), into.Data(), into.Stride());
    } else {
        // The engine downloads whole textures only; take it over and keep what fits.
        stages_.copied = true;
        try {
            Surface whole(texture_width, texture_height);
            gdk_texture_download(texture.get(), whole.Data(), whole.Stride());
            texture.reset();
            into.CopyFrom(whole, texture_width, texture_height);
        } catch (const AppError&) {
            return draw_result::kOutOfMemory;
        }
    }
    // The texture holds as much memory as the surface: let it go at once.
    texture.reset();
    stages_.download = Since(start);
    FillBeyond(into, texture_width, texture_height, background);
    return 0;
}

std::int32_t WebKitBrowser::DrawView(Surface& into) { return Draw(into, false); }

std::int32_t WebKitBrowser::DrawDocument(Surface& into) { return Draw(into, true); }

void WebKitBrowser::LoadDeferredContent(milliseconds limit) {
    if (limit.count() <= 0 || drawing_ || loading_deferred_ || !HasDocument()) return;
    const BusyScope busy(*this, loading_deferred_);
    const std::shared_ptr<bool> alive = alive_;
    // A view hidden by opacity 0 is never drawn, so the engine gets no frames and the page
    // no rendering updates: no animation frames, no intersection observers, no scroll events,
    // no lazy loading. Drawn all but transparent, it gets them. (Not for the whole capture: a
    // page-sized view drawn on screen costs the engine a page-sized frame buffer.)
    const bool hidden = !Visible() && widget_->get_mapped() && widget_->get_opacity() == 0.0;
    if (hidden) widget_->set_opacity(kAlmostTransparent);
    // The script ends itself a little before our bound, back at the page's top.
    const milliseconds script_limit = limit - std::min(milliseconds(250), limit / 5);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "limit", "d", static_cast<double>(script_limit.count()));
    const unsigned run = ++deferred_runs_;
    g_variant_dict_insert(&arguments, "run", "u", run);
    // The engine takes numbers and strings as arguments, not booleans.
    g_variant_dict_insert(&arguments, "walk", "u", watches_scrolling_ ? 1u : 0u);
    auto pending = std::make_shared<Pending<ScriptValue>>(&FinishFunction);
    webkit_web_view_call_async_javascript_function(
        view_.get(), kDeferredContentBody, -1, g_variant_dict_end(&arguments), kWorld, nullptr,
        pending->cancellable.get(), &Pending<ScriptValue>::Ready,
        Pending<ScriptValue>::Share(pending));
    const bool answered = Await(pending, limit);
    if (!*alive) return;
    // Frames that did not ask to load by now wait for the next run.
    allowed_frames_.clear();
    if (!answered) {
        char* stop = g_strdup_printf(kStopDeferredScript, run);
        webkit_web_view_evaluate_javascript(view_.get(), stop, -1, kWorld, nullptr, nullptr,
                                            nullptr, nullptr);
        g_free(stop);
    }
    // Hidden the layout's way again, unless it was shown meanwhile.
    if (hidden && !Visible()) widget_->set_opacity(0.0);
}

void WebKitBrowser::DropCachedCopy(const std::string& address) {
    GUri* parsed = g_uri_parse(AddressToUri(address).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return;
    std::string host = g_uri_get_host(parsed) != nullptr ? g_uri_get_host(parsed) : "";
    g_uri_unref(parsed);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host.empty()) return;

    const auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                           WEBKIT_WEBSITE_DATA_DISK_CACHE);
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(
        webkit_web_view_get_network_session(view_.get()));
    const GObjectPtr<WebKitWebsiteDataManager> manager_ref(
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(manager)));
    // Each wait may end with this object destroyed by a handler; only locals are used then.
    const std::shared_ptr<bool> alive = alive_;

    auto fetch = std::make_shared<Pending<WebsiteDataList>>(&FinishFetch);
    webkit_website_data_manager_fetch(manager, types, fetch->cancellable.get(),
                                      &Pending<WebsiteDataList>::Ready,
                                      Pending<WebsiteDataList>::Share(fetch));
    if (!Await(fetch, kCacheLimit) || !*alive || !fetch->result) return;

    // Records are kept per site (the registrable domain, or the host of an address by number);
    // there is no removal per address.
    GList* matching = nullptr;
    for (GList* item = fetch->result.get(); item != nullptr; item = item->next) {
        auto* record = static_cast<WebKitWebsiteData*>(item->data);
        const char* name = webkit_website_data_get_name(record);
        if (name == nullptr) continue;
        const std::string site = name;
        const bool same =
            host == site || (host.size() > site.size() &&
                             host.compare(host.size() - site.size(), site.size(), site) == 0 &&
                             host[host.size() - site.size() - 1] == '.');
        if (same) matching = g_list_prepend(matching, record);
    }
    if (matching == nullptr) return;
    auto remove = std::make_shared<Pending<bool>>(&FinishRemove);
    webkit_website_data_manager_remove(manager, types, matching, remove->cancellable.get(),
                                       &Pending<bool>::Ready, Pending<bool>::Share(remove));
    g_list_free(matching);
    if (!Await(remove, kCacheLimit) || !*alive) return;

    // The disk cache writes a new entry about a second late, and until then removal does not
    // reach it: drop what was stored lately, whatever its site.
    auto recent = std::make_shared<Pending<bool>>(&FinishClear);
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_DISK_CACHE, kRecentWrites,
                                      recent->cancellable.get(), &Pending<bool>::Ready,
                                      Pending<bool>::Share(recent));
    Await(recent, kCacheLimit);
}

std::int32_t WebKitBrowser::VerticalScrollBarWidth() {
    if (!HasDocument()) return 0;
    const ScriptAnswer answer = RunScript(kScrollBarScript, kScriptLimit);
    int width = 0;
    if (!answer.ok || !answer.value || std::sscanf(answer.value->c_str(), "%d", &width) != 1) {
        return 0;
    }
    return width;
}

}  // namespace vistrel
