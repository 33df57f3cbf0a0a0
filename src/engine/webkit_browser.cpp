#include "engine/webkit_browser.h"

#include <glibmm/main.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/app_error.h"
#include "base/picture_limits.h"
#include "browsing/address.h"
#include "engine/page_scripts.h"

namespace vistrel {

namespace {

using std::chrono::milliseconds;

// Reading the size waits less than a drawing: an unanswered wait is no error there, the old
// layout is read.
constexpr milliseconds kSizeLayoutLimit{1000};

std::function<void(engine_start_seams::Step)>& EngineStartHook() {
    static std::function<void(engine_start_seams::Step)> hook;
    return hook;
}

}  // namespace

WebKitBrowser::WebKitBrowser() : WebKitBrowser(static_cast<WebKitNetworkSession*>(nullptr)) {}

StartedWebProcess::StartedWebProcess(WebKitNetworkSession* session)
    : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)))) {
    // The engine starts a view's web process with its first load.
    webkit_web_view_load_uri(view_.get(), "about:blank");
}

StartedWebProcess::~StartedWebProcess() = default;

WebKitBrowser::WebKitBrowser(WebKitNetworkSession* session)
    : WebKitBrowser(
          AdoptedView{session != nullptr
                          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)
                          : static_cast<gpointer>(webkit_web_view_new())}) {}

// A view related to another shares its web process and session; its own history is empty.
WebKitBrowser::WebKitBrowser(const StartedWebProcess& beside)
    : WebKitBrowser(AdoptedView{
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", beside.view_.get(), nullptr)}) {}

WebKitBrowser::WebKitBrowser(AdoptedView made)
    : scripts_(LoadPageScripts()),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(made.floating))),
      alive_(std::make_shared<bool>(true)),
      followed_loads_(view_.get(), [this] { changed_.Notify(); }) {
    // Wrapping needs gtkmm's types registered, which Gtk::Application does but gtk_init not.
    Gtk::init_gtkmm_internals();
    widget_ = Glib::wrap(GTK_WIDGET(view_.get()));
    // Text that names no font family is drawn in serif, as the major browsers draw it (the
    // engine's own default is sans-serif). The generic names are fontconfig's, so each is the
    // machine's own face for it; sans-serif and monospace keep theirs.
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_default_font_family(settings, "serif");
    webkit_settings_set_serif_font_family(settings, "serif");
    webkit_settings_set_sans_serif_font_family(settings, "sans-serif");
    webkit_settings_set_monospace_font_family(settings, "monospace");
    // A new size reaches the page in a later rendering update, where its resize handlers run.
    signal_appearance_changed.connect([this] {
        if (Width() == quiet_width_ && Height() == quiet_height_) return;
        quiet_width_ = Width();
        quiet_height_ = Height();
        quiet_since_ = MainLoopClock::now();
    });
    ConnectEngineSignals();
    ConnectPageRequests();
    ConnectWebProcessEvents();
}

WebKitBrowser::~WebKitBrowser() {
    // Idle calls and timers still to come see this and leave the object alone.
    *alive_ = false;
    WebKitWebView* view = view_.get();
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
    g_signal_handlers_disconnect_by_data(view, this);
    // The view itself lives on while the window's layout still holds it.
}

void WebKitBrowser::RaiseDocumentComplete() {
    // Raised from the main loop, not from inside the engine's own signal: a handler may start
    // the next step at once, or destroy the browser.
    Glib::signal_idle().connect_once([this, alive = alive_] {
        if (*alive) signal_document_complete.emit();
    });
}

void WebKitBrowser::EmitStatus(const std::string& text) { signal_status_text_change.emit(text); }

bool WebKitBrowser::HasDocument() const {
    return load_.HasCommitted() && !health_.Gone() && !stopped_.Showing() &&
           webkit_web_view_get_uri(view_.get()) != nullptr;
}

std::function<bool()> WebKitBrowser::Restarted() const {
    return [this, deaths = health_.Deaths()] { return health_.Deaths() != deaths; };
}

Task<ScriptAnswer> WebKitBrowser::RunScript(std::string script, milliseconds limit) {
    const unsigned deaths = health_.Deaths();
    ScriptAnswer answer = co_await vistrel::RunScript(view_.get(), std::move(script), kScriptWorld,
                                                      limit, &changed_, Restarted());
    NoteScriptOutcome(answer.answered, deaths, limit);
    co_return answer;
}

Task<ScriptAnswer> WebKitBrowser::CallFunction(std::string body, GVariant* arguments,
                                               milliseconds limit) {
    ScriptAnswer answer = co_await CallScriptFunction(view_.get(), std::move(body), arguments,
                                                      kScriptWorld, limit, &changed_, Restarted());
    co_return answer;
}

Task<ScriptAnswer> WebKitBrowser::RunPageScript(std::string script, std::string source,
                                                milliseconds limit) {
    // Its own last value is of no use here, and the engine fails a script that ends on one it
    // cannot pass back (an element); ours, after its last line, keeps its line numbers.
    ScriptAnswer answer =
        co_await RunScriptFrom(view_.get(), script + "\n;void 0;\n", std::move(source), nullptr,
                               limit, &changed_, Restarted());
    co_return answer;
}

void WebKitBrowser::SetUserAgent(const std::string& user_agent) {
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view_.get()), user_agent.c_str());
}

void WebKitBrowser::AddStyleSheet(const std::string& css, bool user_level) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        user_level ? WEBKIT_USER_STYLE_LEVEL_USER : WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr,
        nullptr);
    webkit_user_content_manager_add_style_sheet(
        webkit_web_view_get_user_content_manager(view_.get()), sheet);
    webkit_user_style_sheet_unref(sheet);
}

Task<WebKitBrowser::ElementWait> WebKitBrowser::WaitForElement(std::string selector,
                                                               milliseconds limit) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "selector", "s", selector.c_str());
    g_variant_dict_insert(&arguments, "limit", "d", static_cast<double>(limit.count()));
    // The script ends itself at `limit`; a page that holds its thread gets a little more.
    const ScriptAnswer answer = co_await CallFunction(
        scripts_.wait_for, g_variant_dict_end(&arguments), limit + kScriptLimit);
    if (!answer.ok || !answer.value) co_return ElementWait::kNoAnswer;
    if (*answer.value == "found") co_return ElementWait::kFound;
    if (*answer.value == "empty") co_return ElementWait::kEmpty;
    if (*answer.value == "invalid") co_return ElementWait::kInvalid;
    co_return ElementWait::kMissing;
}

Task<ElementBox::State> WebKitBrowser::SetDrawnElement(const std::string& selector) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "selector", "s", selector.c_str());
    const ScriptAnswer answer =
        co_await CallFunction(scripts_.drawn_element, g_variant_dict_end(&arguments), kScriptLimit);
    drawn_element_named_ =
        answer.ok && answer.value && *answer.value != "invalid" && *answer.value != "missing";
    drawn_element_box_ = ElementBox{};
    if (!answer.ok || !answer.value) co_return ElementBox::State::kNoAnswer;
    if (*answer.value == "found") co_return ElementBox::State::kFound;
    if (*answer.value == "empty") co_return ElementBox::State::kEmpty;
    if (*answer.value == "invalid") co_return ElementBox::State::kInvalid;
    co_return ElementBox::State::kMissing;
}

void WebKitBrowser::Navigate(const std::string& address) {
    // Loading now would change the document under an operation that waits for it.
    if (operations_.Busy()) {
        operations_.HoldNavigation(address);
        return;
    }
    const std::optional<std::string> again = stopped_.Navigated(address);
    StartLoad(again ? *again : AddressToUri(address));
}

void WebKitBrowser::OperationEnded(std::optional<std::string> navigation) {
    changed_.Notify();
    if (navigation) {
        Navigate(*navigation);
    } else if (!operations_.Busy() && stopped_.Due()) {
        ShowStoppedPage();
    }
}

void WebKitBrowser::StartLoad(const std::string& uri) {
    load_.Start();
    // The element named belongs to the page being left.
    drawn_element_named_ = false;
    drawn_element_box_ = ElementBox{};
    stopped_.Forget();
    // The user has moved on from the page's question, as in every browser.
    const bool dismissed = dialog_.Open();
    if (dismissed) DismissShownDialog();
    // A web process that does not answer would never take the load.
    if (health_.NotResponding() ||
        (!dismissed && !webkit_web_view_get_is_web_process_responsive(view_.get()))) {
        EndWebProcess();
    }
    WatchEngineStart();
    // Known before the engine asks whether it may go there, which held page navigations need.
    navigations_.Start(uri);
    const GObjectPtr<WebKitURIRequest> request(webkit_uri_request_new(uri.c_str()));
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request.get());
    if (headers != nullptr) {
        for (const auto& [name, value] : request_headers_) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
    }
    webkit_web_view_load_request(view_.get(), request.get());
    // The engine's own spelling of it.
    const char* reported = webkit_web_view_get_uri(view_.get());
    if (reported != nullptr) navigations_.AlsoSpelled(reported);
    if (EngineStartHook() && !health_.EngineAnswered()) {
        EngineStartHook()(engine_start_seams::Step::kFirstNavigation);
    }
    changed_.Notify();
}

void WebKitBrowser::WatchEngineStart() {
    if (health_.EngineAnswered() || engine_start_watched_) return;
    engine_start_watched_ = true;
    Glib::signal_timeout().connect_seconds_once(
        [this, alive = alive_] {
            if (!*alive || health_.EngineAnswered()) return;
            // Shown as any load failure is; the engine's first answer, should it come late,
            // puts the page's own status back.
            load_.Fail(EngineNotStartedText(kEngineStartLimit));
            changed_.Notify();
            EmitStatus(*load_.Failure());
        },
        static_cast<unsigned>(kEngineStartLimit.count()));
}

void WebKitBrowser::AbandonPage(const std::string& why) {
    load_.Fail(why);
    EndWebProcess();
    changed_.Notify();
}

bool WebKitBrowser::PageLoaded() const {
    return load_.Loaded() && webkit_web_view_is_loading(view_.get()) == FALSE;
}

Task<void> WebKitBrowser::RestartWebProcess() {
    // The engine tells of the end a moment later; told after the next navigation has started,
    // it would take that navigation's document for gone.
    const auto ended = Restarted();
    EndWebProcess();
    co_await WaitUntil(changed_, ended, kRestartLimit);
}

void WebKitBrowser::HoldPageNavigations(bool hold) { navigations_.Hold(hold); }

Task<ScrollSize> WebKitBrowser::BodyScrollSize() {
    const auto no_document = [] {
        return AppError(error_number::kNoDocument,
                        "Object required: no document is loaded in the browser.");
    };
    if (stopped_.StandsIn()) {
        throw AppError(error_number::kNoDocument,
                       "Object required: the page stopped, its web process has ended. Press Go "
                       "to load it again.");
    }
    if (!HasDocument()) throw no_document();
    const auto cannot_answer = [](const DrawOutcome& state) {
        return AppError(error_number::kOperationFailed, state.description, state.cause);
    };
    const auto refusal = co_await PageCannotAnswer();
    if (refusal) throw cannot_answer(*refusal);
    // Right after the view has been resized the page still has its old layout. A view that is
    // not on screen is given no new size to wait for.
    const long width = std::lround(Width());
    const long height = std::lround(Height());
    if (widget_->get_mapped() && widget_->get_width() > 0 && widget_->get_height() > 0 &&
        width >= 1 && height >= 1 && EngineCanDraw(width, height)) {
        co_await WaitForLayout(static_cast<int>(width), static_cast<int>(height), kSizeLayoutLimit);
        if (!HasDocument()) throw no_document();
    }
    const ScriptAnswer answer = co_await RunScript(scripts_.body_size, kScriptLimit);
    if (!answer.ok) {
        if (const auto state = PageState()) throw cannot_answer(*state);
        throw AppError(error_number::kOperationFailed,
                       "The browser engine did not give the document's size.");
    }
    ScrollSize size;
    if (!answer.value ||
        std::sscanf(answer.value->c_str(), "[%d,%d]", &size.width, &size.height) != 2) {
        throw AppError(error_number::kNoDocument,
                       "Object required: the loaded document has no body.");
    }
    co_return size;
}

std::string WebKitBrowser::LocationName() {
    const char* title = webkit_web_view_get_title(view_.get());
    return title != nullptr ? title : "";
}

std::string WebKitBrowser::LocationURL() {
    const char* uri = webkit_web_view_get_uri(view_.get());
    return uri != nullptr ? uri : "";
}

Task<std::optional<WebKitBrowser::ContentSize>> WebKitBrowser::WaitForLayout(int width, int height,
                                                                             milliseconds limit) {
    const auto deadline = MainLoopClock::now() + limit;
    const auto restarted = Restarted();
    while (true) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - MainLoopClock::now());
        if (left.count() <= 0) co_return std::nullopt;
        const ScriptAnswer answer = co_await RunScript(scripts_.viewport, left);
        if (restarted()) co_return std::nullopt;
        int inner_width = 0, inner_height = 0;
        ContentSize content;
        if (answer.ok && answer.value &&
            std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d]", &inner_width, &inner_height,
                        &content.width, &content.height) == 4 &&
            inner_width == width && inner_height == height) {
            co_return content;
        }
        // Give GTK a frame to allocate the view and the engine time to take its size.
        co_await Delay(
            std::clamp(std::chrono::duration_cast<milliseconds>(deadline - MainLoopClock::now()),
                       milliseconds(0), milliseconds(4)));
    }
}

Task<std::int32_t> WebKitBrowser::VerticalScrollBarWidth() {
    if (!HasDocument()) co_return 0;
    // What the viewport has beyond the content's width.
    const ScriptAnswer answer = co_await RunScript(scripts_.viewport, kScriptLimit);
    int inner_width = 0, inner_height = 0, content_width = 0, content_height = 0;
    if (!answer.ok || !answer.value ||
        std::sscanf(answer.value->c_str(), "[%d,%d,%d,%d]", &inner_width, &inner_height,
                    &content_width, &content_height) != 4) {
        co_return 0;
    }
    co_return std::max(0, inner_width - content_width);
}

std::int32_t WebKitBrowser::ScaleFactor() { return std::max(widget_->get_scale_factor(), 1); }

std::uint64_t WebKitBrowser::DrawingBytesPerPixel() {
    // The drawing alone where it is used in place; else the drawing and its download.
    return CanViewTexturePixels() ? Surface::kBytesPerPixel : 2 * Surface::kBytesPerPixel;
}

GObjectPtr<WebKitNetworkSession> NewEphemeralSession() {
    if (EngineStartHook()) EngineStartHook()(engine_start_seams::Step::kSession);
    return GObjectPtr<WebKitNetworkSession>(webkit_network_session_new_ephemeral());
}

namespace {

gboolean FinishAddCookie(GObject* source, GAsyncResult* result) {
    return webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
}

}  // namespace

Task<bool> AddCookies(WebKitNetworkSession* session, std::vector<Cookie> cookies,
                      milliseconds limit) {
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session);
    for (const Cookie& given : cookies) {
        // A leading dot is how the engine's cookies name the hosts under a domain.
        const std::string domain = given.include_subdomains ? "." + given.domain : given.domain;
        const std::unique_ptr<SoupCookie, decltype(&soup_cookie_free)> cookie(
            soup_cookie_new(given.name.c_str(), given.value.c_str(), domain.c_str(),
                            given.path.c_str(), -1),
            &soup_cookie_free);
        if (given.expires > 0) {
            GDateTime* expires = g_date_time_new_from_unix_utc(given.expires);
            soup_cookie_set_expires(cookie.get(), expires);
            g_date_time_unref(expires);
        }
        soup_cookie_set_secure(cookie.get(), given.secure ? TRUE : FALSE);
        soup_cookie_set_http_only(cookie.get(), given.http_only ? TRUE : FALSE);
        const std::optional<gboolean> added = co_await EngineAnswer<gboolean>(
            [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                webkit_cookie_manager_add_cookie(manager, cookie.get(), cancellable, ready, data);
            },
            &FinishAddCookie, limit);
        if (added.value_or(FALSE) == FALSE) co_return false;
    }
    co_return true;
}

namespace engine_start_seams {

void SetHook(std::function<void(Step)> hook) { EngineStartHook() = std::move(hook); }

}  // namespace engine_start_seams

}  // namespace vistrel
