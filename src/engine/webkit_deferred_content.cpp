// Bringing in what a page defers until it is seen or needed.
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/page_scripts.h"
#include "engine/webkit_browser.h"

namespace vistrel {

namespace {

using std::chrono::milliseconds;

// Still drawn by GTK (its alpha is a whole 1/255), yet not to be seen.
constexpr double kAlmostTransparent = 0.005;

// Time enough for one more look at the document's pictures.
constexpr milliseconds kLeastLook{50};

// Long enough after a page's load and its view's latest new size for its rendering updates to
// have run what they bring (resize handlers, the frames its load's end asked for): 60 of them
// on a 60 Hz screen.
constexpr milliseconds kSettledAfter{1000};

GVariant* DeferredContentArguments(milliseconds limit, unsigned run, bool walk, bool settled,
                                   long width, long height) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "width", "d", static_cast<double>(width));
    g_variant_dict_insert(&arguments, "height", "d", static_cast<double>(height));
    g_variant_dict_insert(&arguments, "limit", "d", static_cast<double>(limit.count()));
    g_variant_dict_insert(&arguments, "run", "u", run);
    // The engine takes numbers and strings as arguments, not booleans.
    g_variant_dict_insert(&arguments, "walk", "u", walk ? 1u : 0u);
    g_variant_dict_insert(&arguments, "settled", "u", settled ? 1u : 0u);
    return g_variant_dict_end(&arguments);
}

// The deferred-content script's counts, from the first line of its answer, "images frames fonts
// unwalked"; none when the page did not say.
std::optional<MissingContent> CountsOf(const ScriptAnswer& answer) {
    MissingContent missing;
    int fonts = 0;
    int unwalked = 0;
    if (!answer.ok || !answer.value ||
        std::sscanf(answer.value->c_str(), "%d %d %d %d", &missing.images, &missing.frames, &fonts,
                    &unwalked) != 4) {
        return std::nullopt;
    }
    missing.fonts = fonts != 0;
    missing.unwalked = unwalked != 0;
    return missing;
}

}  // namespace

Task<MissingContent> WebKitBrowser::LoadDeferredContent(milliseconds limit) {
    if (limit.count() <= 0 || operations_.Busy() || !HasDocument()) {
        co_return MissingContent{};
    }
    // The bound holds from here, the look at whether the page answers included.
    const auto deadline = MainLoopClock::now() + limit;
    // Nothing comes from a page that cannot answer; the drawing that follows says why.
    const auto refusal = co_await PageCannotAnswer();
    if (refusal || MainLoopClock::now() >= deadline) {
        co_return MissingContent{.unknown = true};
    }
    // Looked at again: an operation may have begun while this one waited for the page.
    if (operations_.Busy()) co_return MissingContent{};
    const auto busy = operations_.Begin(ViewOperations::Kind::kDeferredContent);
    // A view hidden by opacity 0 is never drawn, so the engine gets no frames and the page
    // no rendering updates: no animation frames, no intersection observers, no scroll events,
    // no lazy loading. Drawn all but transparent, it gets them. (Not for the whole capture: a
    // page-sized view drawn on screen costs the engine a page-sized frame buffer.)
    const bool hidden = !Visible() && widget_->get_mapped() && widget_->get_opacity() == 0.0;
    if (hidden) widget_->set_opacity(kAlmostTransparent);
    // The script ends itself a little before our bound, back at the page's top.
    const auto script_limit = [&] {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - MainLoopClock::now());
        return left - std::min(milliseconds(250), left / 5);
    };
    const unsigned run = ++deferred_runs_;
    const long width = std::lround(Width());
    const long height = std::lround(Height());
    const bool settled = load_.Loaded() && MainLoopClock::now() - quiet_since_ >= kSettledAfter;
    const unsigned deaths = health_.Deaths();
    const auto restarted = Restarted();
    followed_loads_.Start();
    ScriptAnswer answer;
    // However the run ends, cancelled too: the loads are no longer followed, frames that did not
    // ask to load by now wait for the next run, the page's script is told to stop where it did
    // not answer, and the view is hidden the layout's way again unless it was shown meanwhile.
    struct RunEnd {
        WebKitBrowser& self;
        const ScriptAnswer& answer;
        unsigned run;
        bool hidden;
        ~RunEnd() {
            self.followed_loads_.Stop();
            self.navigations_.ForgetFrames();
            if (!answer.answered) {
                GVariantDict stop;
                g_variant_dict_init(&stop, nullptr);
                g_variant_dict_insert(&stop, "run", "u", run);
                StartScriptFunction(self.view_.get(), self.scripts_.stop_deferred_content,
                                    g_variant_dict_end(&stop), kScriptWorld);
            }
            if (hidden && !self.Visible()) self.widget_->set_opacity(0.0);
        }
    };
    const RunEnd run_end{*this, answer, run, hidden};
    const auto call_limit =
        std::chrono::duration_cast<milliseconds>(deadline - MainLoopClock::now());
    answer = co_await CallFunction(
        scripts_.deferred_content,
        DeferredContentArguments(script_limit(), run, watches_scrolling_, settled, width, height),
        call_limit);
    NoteScriptOutcome(answer.answered, deaths, call_limit);
    // Only the first run walks the page; the look again below does not.
    const std::optional<MissingContent> first = CountsOf(answer);
    const bool unwalked = first && first->unwalked;
    // What the page started loading meanwhile and has not got yet is waited for; then the
    // document's pictures are looked at again, since the page puts them in as they arrive.
    followed_loads_.StopStarting();
    if (answer.answered && !followed_loads_.Arrived()) {
        co_await WaitUntil(
            changed_, [&] { return restarted() || followed_loads_.Arrived(); }, deadline);
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - MainLoopClock::now());
        if (!restarted() && left > kLeastLook) {
            answer = co_await CallFunction(
                scripts_.deferred_content,
                DeferredContentArguments(script_limit(), run, false, settled, width, height), left);
            NoteScriptOutcome(answer.answered, deaths, left);
        }
    }
    // Pictures the page fetched that never came.
    const std::vector<std::string> loads_missing = followed_loads_.Missing();

    const std::optional<MissingContent> counts = CountsOf(answer);
    if (!counts) co_return MissingContent{.unknown = true};
    MissingContent missing = *counts;
    missing.unwalked = missing.unwalked || unwalked;
    // A load followed here that the page's answer names already (a picture put into the
    // document, a web font) is not counted twice.
    std::set<std::string> named;
    std::istringstream lines(answer.value.value_or(""));
    for (std::string line; std::getline(lines, line);) named.insert(line);
    missing.images += static_cast<int>(std::count_if(
        loads_missing.begin(), loads_missing.end(),
        [&named](const std::string& uri) { return uri.empty() || !named.contains(uri); }));
    co_return missing;
}

}  // namespace vistrel
