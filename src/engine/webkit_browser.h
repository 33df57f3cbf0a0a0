#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "browsing/browser.h"
#include "browsing/cookies.h"
#include "engine/texture_pixels.h"
#include "engine/webkit_followed_loads.h"
#include "engine/webkit_page_dialog.h"
#include "engine/webkit_page_load.h"
#include "engine/webkit_page_navigations.h"
#include "engine/webkit_process_health.h"
#include "engine/webkit_script.h"
#include "engine/webkit_stopped_page.h"
#include "engine/webkit_view_operations.h"
#include "system/async_wait.h"

// Declared as WebKit's header declares them, so this header needs none of WebKit's.
typedef struct _WebKitNetworkSession WebKitNetworkSession;  // NOLINT(bugprone-reserved-identifier)
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;  // NOLINT(bugprone-reserved-identifier)
typedef struct _WebKitHitTestResult WebKitHitTestResult;    // NOLINT(bugprone-reserved-identifier)

namespace vistrel {

struct PageScripts;

// A web process started ahead of its pages, for one view made beside it later: that view's
// first page then loads at once, in this process, while its history, settings, scripts and style
// sheets are its own. Holds a view of the engine's on an empty page, shown nowhere.
class StartedWebProcess {
public:
    // In `session`, which the view made beside it shares.
    explicit StartedWebProcess(WebKitNetworkSession* session);
    StartedWebProcess(const StartedWebProcess&) = delete;
    StartedWebProcess& operator=(const StartedWebProcess&) = delete;
    ~StartedWebProcess();

private:
    friend class WebKitBrowser;
    GObjectPtr<WebKitWebView> view_;
};

// The browser over a WebKitWebView. The view's place, size and visibility follow this object's
// control model through the window's AbsoluteLayout (exact size, hidden by opacity).
//
// The engine answers asynchronously on the main loop; the operations that need an answer are
// coroutines that complete once it has come, each within its bound. Other handlers run
// meanwhile, so: a drawing asked for while one is running is refused (DrawFailure::kBusy), and a
// navigation asked for during a drawing or a deferred-content load starts when that ends. An
// operation is cancelled by destroying the coroutine that awaits it, which must happen before
// this object is destroyed. Changed() tells of every change of the state the waits look at.
//
// While page navigations are held, the engine is told to refuse every navigation and new window
// but those this object starts: its own Navigate() calls and the lazy frames that
// LoadDeferredContent makes load. The page's dialogs are then answered as by a browser that
// cannot ask (alert dismissed, confirm and leaving the page "cancel", prompt without a value);
// otherwise the engine shows them in the view. Links and scripts that open a new window load
// in this view instead; a page's request to print is refused, with a word in the status text.
//
// A page whose scripts never give the web process back (or that waits for the answer to a
// dialog) cannot be read or drawn: those operations end within their bounds and say why. A
// navigation asked for while its web process does not answer loads in a fresh one. A web process
// that ends by itself leaves a page of our own in the view and says so in the status text;
// Navigate with the address given last loads the page that stopped again.
//
// The engine leaves classic (non-overlay) scroll bars out of its drawing of the view; their
// place, VerticalScrollBarWidth() columns at the right edge, is filled with a plain track.
//
// Its parts by concern: the engine's signals in webkit_browser_events.cpp, drawing in
// webkit_drawing.cpp, deferred content in webkit_deferred_content.cpp, the cache drop in
// webkit_cache.cpp, the page's dialogs, print requests and new windows in
// webkit_page_requests.cpp, a web process that does not answer or ends in
// webkit_web_process.cpp; the scripts it runs in pages are resources/scripts/*.js, the pages
// it shows itself resources/pages/*.html. Its state is in objects of its own, each with its
// rules: the load (PageLoad), the navigations held pages may make (PageNavigations), the web
// process's health (WebProcessHealth), the page's dialog (PageDialog), our page for one that
// stopped (StoppedPage), the operations that wait on the view (ViewOperations) and the loads a
// deferred-content run follows (FollowedLoads).
class WebKitBrowser : public Browser {
public:
    // How long each stage of the last DrawView or DrawDocument took, and how its drawing
    // reached the surface.
    using DrawStages = vistrel::DrawStages;

    WebKitBrowser();
    // A view whose pages keep their cookies, caches and storage in `session` (shared by views
    // given the same one); the plain constructor uses the engine's default, persistent session.
    explicit WebKitBrowser(WebKitNetworkSession* session);
    // A view that draws in the web process `beside` started, and in its session.
    explicit WebKitBrowser(const StartedWebProcess& beside);
    ~WebKitBrowser() override;
    WebKitBrowser(const WebKitBrowser&) = delete;
    WebKitBrowser& operator=(const WebKitBrowser&) = delete;

    // The view, for the window to place.
    Gtk::Widget& Widget() { return *widget_; }

    void Navigate(const std::string& address) override;
    Task<ScrollSize> BodyScrollSize() override;
    std::string LocationName() override;
    std::string LocationURL() override;
    Task<DrawOutcome> DrawView(Surface& into) override;
    Task<DrawOutcome> DrawDocument(Surface& into) override;
    Task<MissingContent> LoadDeferredContent(std::chrono::milliseconds limit) override;
    void HoldPageNavigations(bool hold) override;
    Task<void> DropCachedCopy(const std::string& address) override;
    Task<std::int32_t> VerticalScrollBarWidth() override;
    std::int32_t ScaleFactor() override;
    std::uint64_t DrawingBytesPerPixel() override;
    Task<ElementBox::State> SetDrawnElement(const std::string& selector) override;
    ElementBox DrawnElementBox() override { return drawn_element_box_; }

    const DrawStages& LastDrawStages() const { return operations_.Stages(); }

    // Notified after every change of this object's state: a load started, committed, finished
    // or failed, the web process ended, answered or was replaced, the page asked a question or
    // had it answered, an operation ended. Waits look again at what they wait for:
    //     co_await WaitUntil(browser.Changed(), [&] { return browser.PageLoaded(); }, limit);
    Event& Changed() { return changed_; }

    // A document of the page's own is loaded in a live web process (it may still be loading).
    bool HasDocument() const;
    // While set, no one is there to answer the page's questions: they are answered at once, as
    // during a snapshot, and leaving the page for another address is allowed.
    void AnswerPageQuestions(bool answer) { answer_page_questions_ = answer; }
    // True once the page of the latest Navigate() has finished loading (or the engine's error
    // page in its place has), and the engine loads nothing more for it.
    bool PageLoaded() const;
    // The engine's words for why the latest Navigate() failed (its error page shows instead, or
    // the address was a download); empty when it did not fail.
    const std::optional<std::string>& LoadFailure() const { return load_.Failure(); }
    // How long the engine is given to answer this view's first navigation; after it the load
    // fails with EngineNotStartedText and the status text says so.
    static constexpr std::chrono::seconds kEngineStartLimit{20};
    // The engine has answered a navigation of this view (its web process runs, or has ended).
    bool EngineAnswered() const { return health_.EngineAnswered(); }
    // Ends the page's web process without waiting for the engine's word of it, so that every
    // wait on this view ends; the latest navigation fails with `why`.
    void AbandonPage(const std::string& why);
    // Ends the page's web process, whatever its page is doing (a script that never ends, a
    // question no one will answer), and completes once the engine has told of its end; the next
    // navigation starts a fresh one.
    Task<void> RestartWebProcess();
    // Lays the page out `width` CSS pixels wide (the view's height kept) and gives the
    // document's size there; raises AppError as BodyScrollSize does, or when the page does not
    // take the width in time.
    Task<ScrollSize> DocumentSizeAtWidth(int width);
    // Adds a style sheet to every page loaded from now on: at the user's level (its !important
    // rules win over the page's own), or as one more of the page's sheets.
    void AddStyleSheet(const std::string& css, bool user_level);
    // Header fields sent with every request for a page's document this object starts from now
    // on (its Navigate() calls, and loads again after a web process ended), each a name and
    // its value.
    void SetRequestHeaders(std::vector<std::pair<std::string, std::string>> headers) {
        request_headers_ = std::move(headers);
    }
    // What the pages are told the browser is, in place of the engine's own.
    void SetUserAgent(const std::string& user_agent);
    // Runs the user's `script` in the page's own world, as one of the page's scripts, for at
    // most `limit` (less when the web process ends); the engine's errors name it `source`.
    Task<ScriptAnswer> RunPageScript(std::string script, std::string source,
                                     std::chrono::milliseconds limit);
    // How a wait for an element ended.
    enum class ElementWait { kFound, kMissing, kEmpty, kInvalid, kNoAnswer };
    // Waits at most `limit` until an element `selector` matches is in the page and laid out
    // (less when the web process ends); the page's scripts take no part in it.
    Task<ElementWait> WaitForElement(std::string selector, std::chrono::milliseconds limit);

private:
    // A view just made, its floating reference this object's to take.
    struct AdoptedView {
        void* floating;
    };
    explicit WebKitBrowser(AdoptedView made);

    class Unpin;
    static constexpr std::chrono::milliseconds kScriptLimit{5000};
    // A web process that is not running has no end to tell of.
    static constexpr std::chrono::milliseconds kRestartLimit{2000};

    // What ends a wait early: the web process that is there now has died (looked at each time
    // Changed() is notified).
    std::function<bool()> Restarted() const;
    // Runs `script` in our own script world and completes with its value within `limit`.
    Task<ScriptAnswer> RunScript(std::string script, std::chrono::milliseconds limit);
    // Calls `body` with `arguments` in our own script world, as RunScript runs a script.
    Task<ScriptAnswer> CallFunction(std::string body, GVariant* arguments,
                                    std::chrono::milliseconds limit);
    void ConnectEngineSignals();
    void ConnectPageRequests();      // webkit_page_requests.cpp
    void ConnectWebProcessEvents();  // webkit_web_process.cpp
    // The engine's signals (webkit_browser_events.cpp): whether a navigation or new window the
    // engine asks about is refused, a load's progress (a WebKitLoadEvent) and its failure, the
    // link under the pointer, the web process's end (a WebKitWebProcessTerminationReason).
    bool DecidePolicy(WebKitPolicyDecision* decision, PageNavigations::Kind kind);
    void LoadChanged(int event);
    void LoadFailed(const char* failing_uri, const GError* error);
    void MouseTargetChanged(WebKitHitTestResult* hit);
    void WebProcessTerminated(int reason);
    // The page shows a dialog: whether it has been answered here (webkit_page_requests.cpp).
    bool ScriptDialog(WebKitScriptDialog* dialog);
    // The engine calls the web process unresponsive (webkit_web_process.cpp).
    void WebProcessUnresponsive();

    // Starts loading `uri`, in a fresh web process when the current one does not answer, after
    // dismissing a dialog the page shows.
    void StartLoad(const std::string& uri);
    // Once the engine is asked for its first page: says so when it does not answer in time.
    void WatchEngineStart();
    // Ends the web process on our own account (no page-stopped report follows).
    void EndWebProcess();
    // Why the page cannot be read or drawn now (it waits for an answer to its question, or it
    // does not respond), if so. May wait a moment for the page to answer.
    Task<std::optional<DrawOutcome>> PageCannotAnswer();
    // The failure the page's known state gives (a question open, not answering); none when it
    // is neither.
    std::optional<DrawOutcome> PageState() const;
    // Takes the outcome of a script given `limit` as news of the page's responsiveness (a
    // short wait without an answer says nothing).
    void NoteScriptOutcome(bool answered, unsigned deaths, std::chrono::milliseconds limit);
    // Dismisses the dialog the engine shows in the view for the page, as its cancel button does.
    void DismissShownDialog();
    // The web process that showed `uri` ended by itself: says so, and shows our own page in the
    // view once no operation waits.
    void WebProcessEnded(const std::string& uri, int reason);
    // Shows our own page for the address whose web process ended.
    void ShowStoppedPage();
    // An operation that waits on the view has ended; `navigation` was asked for meanwhile.
    void OperationEnded(std::optional<std::string> navigation);

    // The part of the viewport that scroll bars leave to the content, in CSS pixels.
    struct ContentSize {
        int width = 0;
        int height = 0;
    };
    // Waits at most `limit` until the page reports the view's size as its viewport; gives the
    // part of it that scroll bars leave to the content, or none when the wait ended first.
    Task<std::optional<ContentSize>> WaitForLayout(int width, int height,
                                                   std::chrono::milliseconds limit);
    using TexturePtr = GObjectPtr<GdkTexture>;
    // A drawing of the whole document under way: what puts the page back, the colour beyond
    // the document, the engine's drawing, and whether the page undid the growth of its scroller.
    struct DocumentDrawing;  // webkit_drawing.cpp
    Task<DrawOutcome> Draw(Surface& into, bool whole_document);
    // Before a drawing of the whole document: pins fixed elements where a reader sees them
    // (`drawing.unpin` puts them back) and gives the colour beyond the document and its height.
    Task<DrawOutcome> PinAndMeasure(DocumentDrawing& drawing, int& document_height);
    // Whether the element grown for the drawing is still grown.
    enum class Growth { kNone, kHeld, kLost };
    Task<Growth> ScrollerGrowth();
    // The whole document pinned and drawn, grown again once when the page undoes the growth of
    // its scrolling content; when it does so again, drawn as it stands, and `undone`.
    Task<DrawOutcome> PinAndDraw(DocumentDrawing& drawing);
    // The engine's drawing of the view or the whole document, waited for.
    Task<DrawOutcome> AskForDrawing(bool whole_document, TexturePtr& texture);
    void EmitStatus(const std::string& text);
    void RaiseDocumentComplete();

    const PageScripts& scripts_;
    GObjectPtr<WebKitWebView> view_;
    Gtk::Widget* widget_ = nullptr;
    // Shared with the callbacks that may come after this object is gone (idle calls, timers,
    // the notice of a dialog's answer): they look at it first.
    std::shared_ptr<bool> alive_;
    Event changed_;

    // Whether the web process answers, has died (and how often), and whether the engine has.
    WebProcessHealth health_;
    bool engine_start_watched_ = false;
    // What the latest navigation's load has come to.
    PageLoad load_;
    bool watches_scrolling_ = false;  // the page watches what comes into view (see the .cpp)
    // The drawing or deferred-content load under way, and the navigation held meanwhile.
    ViewOperations operations_{
        [this](std::optional<std::string> navigation) { OperationEnded(std::move(navigation)); }};
    unsigned deferred_runs_ = 0;
    // What the engine may load while page navigations are held.
    PageNavigations navigations_;
    std::string link_status_;
    // Since when the page has neither loaded anything of its own nor had a new view size: the
    // later of its load's end and the view's latest resize.
    MainLoopClock::time_point quiet_since_ = MainLoopClock::now();
    float quiet_width_ = -1, quiet_height_ = -1;
    bool answer_page_questions_ = false;
    // The dialog the engine shows for the page, until it is answered.
    PageDialog dialog_;
    // The web process ended by itself: our page standing in for the one it showed.
    StoppedPage stopped_;
    std::vector<std::pair<std::string, std::string>> request_headers_;
    // An element was named for the drawings of the page now loaded, and where the last drawing
    // had it.
    bool drawn_element_named_ = false;
    ElementBox drawn_element_box_;
    // Subresources the page started loading during a deferred-content run, not yet arrived.
    FollowedLoads followed_loads_;
};

// A network session that keeps cookies, caches and storage in memory only. The first call of
// the engine in the process: it starts the engine's own threads and memory.
GObjectPtr<WebKitNetworkSession> NewEphemeralSession();

// Gives `session` the cookies, as if their sites had set them, and completes once the engine
// has taken each, waiting at most `limit` for each; false when one was not taken.
Task<bool> AddCookies(WebKitNetworkSession* session, std::vector<Cookie> cookies,
                      std::chrono::milliseconds limit);

// Seams for tests of an engine that never starts.
namespace engine_start_seams {

enum class Step {
    kSession,          // in NewEphemeralSession, before the engine is asked for anything
    kFirstNavigation,  // once a view has asked for its first page: the engine's processes start
};
// Called at each step of the engine's start, in the process's first pass through it.
void SetHook(std::function<void(Step)> hook);

}  // namespace engine_start_seams

}  // namespace vistrel
