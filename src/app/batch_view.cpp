#include "app/batch_view.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "base/picture_limits.h"
#include "browsing/address.h"
#include "browsing/cookies.h"
#include "capture/batch_messages.h"
#include "capture/output_naming.h"
#include "capture/snapshot_requests.h"
#include "engine/webkit_script.h"
#include "system/async_wait.h"

namespace vistrel::batch {

namespace {

// The address to load for one given on the command line: as the address box takes it, but a
// file named by a relative path (which the box would take for a host name) by its full path.
std::string AddressToLoad(const Batch& batch, const std::string& given) {
    std::error_code error;
    const std::string path = ForThisProcess(batch, given);
    if (!given.empty() && given.front() != '/' && std::filesystem::is_regular_file(path, error)) {
        const auto full = std::filesystem::absolute(path, error);
        if (!error) return full.string();
    }
    return given;
}

// "30 s", "1.5 s".
std::string SecondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000);
    return text;
}

double Seconds(MainLoopClock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// For G_MESSAGES_DEBUG=Vistrel: where each address's time went.
void LogStages(const std::string& address, MainLoopClock::duration load,
               const SnapshotTimings& stages) {
    g_log("Vistrel", G_LOG_LEVEL_DEBUG,
          "%s: load %.3f s, deferred content %.3f s, drawing %.3f s, writing %.3f s",
          address.c_str(), Seconds(load), Seconds(stages.deferred_content), Seconds(stages.drawing),
          Seconds(stages.writing));
}

}  // namespace

BatchView::BatchView(Batch& batch, std::size_t index, AbsoluteLayout& layout,
                     const StartedWebProcess* beside)
    : batch_(batch),
      index_(index),
      storage_(batch, index),
      browser_(beside != nullptr ? WebKitBrowser(*beside) : WebKitBrowser(batch.session.get())) {
    PlaceAtLoadingSize();
    // No one is there to answer a page's question; none is shown.
    browser_.AnswerPageQuestions(true);
    const std::string clean_up = CleanUpStyleSheet(batch.options.hide, batch.options.remove);
    if (!clean_up.empty()) browser_.AddStyleSheet(clean_up, true);
    for (const std::string& style : batch.options.styles) browser_.AddStyleSheet(style, false);
    std::vector<std::pair<std::string, std::string>> headers;
    headers.reserve(batch.options.headers.size());
    for (const auto& field : batch.options.headers) headers.emplace_back(field.name, field.value);
    browser_.SetRequestHeaders(std::move(headers));
    if (batch.options.user_agent) browser_.SetUserAgent(*batch.options.user_agent);
    layout.Place(browser_.Widget(), browser_,
                 AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
}

void BatchView::Start(Job::OnEnd on_end) { job_ = Job(Run(), std::move(on_end)); }

void BatchView::EndOverduePage() {
    if (overdue_) return;
    overdue_ = true;
    browser_.AbandonPage(PageOverdueText(batch_.watchdog.PageBound()));
}

bool BatchView::DropUndrawnPage() {
    // Not within the snapshot, which lets its page go itself at its drawing hook: a step of it
    // may not be suspended but running beneath this call (a nested wait of the bridge).
    if (!job_.Running() || !droppable_) return false;
    // Each step in flight takes back its timer and its call to the engine as its frame goes.
    job_.Cancel();
    droppable_ = false;
    ++batch_.dropped;
    storage_.ReleaseName();
    batch_.in_flight.Release(index_);
    batch_.watchdog.PageEnded(index_);
    return true;
}

bool BatchView::Abandon() {
    if (!job_.Running()) return false;
    job_.Cancel();
    droppable_ = false;
    storage_.ReleaseName();
    batch_.in_flight.Release(index_);
    batch_.watchdog.PageEnded(index_);
    return true;
}

Task<void> BatchView::Run() {
    while (!batch_.cut_short && batch_.next_address < batch_.options.addresses.size()) {
        const std::string& address = batch_.options.addresses[batch_.next_address++];
        batch_.watchdog.PageBegun(index_);
        overdue_ = false;
        droppable_ = true;
        co_await Capture(address);
        droppable_ = false;
        batch_.watchdog.PageEnded(index_);
    }
}

Task<void> BatchView::Capture(const std::string& address) {
    std::optional<AppError> failure;
    try {
        co_await TakePicture(address);
    } catch (const Dropped&) {
        ++batch_.dropped;
    } catch (const AppError& thrown) {
        failure = thrown;
    } catch (const std::exception& thrown) {
        failure = AppError(error_number::kOperationFailed, thrown.what());
    }
    if (failure) {
        droppable_ = false;
        ++batch_.done;
        co_await Failed(address, *failure);
    }
    browser_.HoldPageNavigations(false);
    browser_.SetVisible(true);
}

Task<void> BatchView::TakePicture(const std::string& address) {
    // Refused before the page is loaded for nothing.
    RefuseExistingNamedFile(batch_);
    if (batch_.options.scale && browser_.ScaleFactor() != *batch_.options.scale) {
        throw AppError(error_number::kInvalidValue,
                       "--scale " + std::to_string(*batch_.options.scale) +
                           " is not available on this display, which draws at " +
                           std::to_string(browser_.ScaleFactor()) +
                           " (GTK takes a scale of its own on X11 only).");
    }
    if (IsScriptAddress(address)) {
        throw AppError(error_number::kInvalidValue,
                       "A javascript: address runs a script in the page shown, and there is "
                       "none here: give the address of a page.");
    }
    const auto start = MainLoopClock::now();
    co_await Load(address);
    co_await WaitForElement();
    co_await RunUserScripts();
    const auto loaded = MainLoopClock::now();
    SnapshotResult result = co_await Snapshot();
    LogStages(address, loaded - start, result.timings);
    // Refused for the memory the other views' pictures hold: once they have given it back,
    // this one may fit. Until it is drawn again, a signal drops it.
    if (result.failure && result.failure->Number() == error_number::kOutOfMemory &&
        batch_.in_flight.HeldByOthers(index_) > 0) {
        droppable_ = true;
        co_await WaitUntil(
            batch_.in_flight.Changed(),
            [this] { return batch_.in_flight.HeldByOthers(index_) == 0; }, kBatchWaitLimit);
        result = co_await Snapshot();
    }
    if (result.failure && result.size && TooLargeForTheEngine(result)) {
        const std::string advised = co_await AdviseWidth(*result.failure, *result.size);
        throw AppError(result.failure->Number(), advised);
    }
    if (result.failure) throw *result.failure;
    Report(address, result);
}

// Loads the address as the window's go button does; throws when no document came in time (the
// engine's error page counts as none).
Task<void> BatchView::Load(const std::string& address) {
    browser_.HoldPageNavigations(false);
    browser_.SetVisible(true);
    PlaceAtLoadingSize();
    const std::string to_load = AddressToLoad(batch_, address);
    // Until its first load the batch's session has nothing cached to drop.
    if (batch_.loaded_any) co_await browser_.DropCachedCopy(to_load);
    batch_.loaded_any = true;
    co_await GiveCookies(to_load);
    browser_.Navigate(to_load);
    const bool loaded = co_await WaitUntil(
        browser_.Changed(),
        [this] { return browser_.PageLoaded() || browser_.LoadFailure().has_value(); }, kLoadLimit);
    if (const std::optional<std::string>& failure = browser_.LoadFailure()) {
        throw AppError(error_number::kOperationFailed, "The page could not be loaded.", *failure);
    }
    cut_off_ = !loaded;
    if (!loaded && !browser_.HasDocument()) {
        throw AppError(
            error_number::kOperationFailed,
            "The page did not load within " + std::to_string(kLoadLimit.count()) + " seconds.");
    }
}

// The --cookie cookies, for the host `address` loads from; an address without one (a file) has
// no cookies.
Task<void> BatchView::GiveCookies(const std::string& address) {
    const std::string host = HostOf(address);
    if (batch_.options.cookies.empty() || host.empty()) co_return;
    std::vector<Cookie> cookies;
    cookies.reserve(batch_.options.cookies.size());
    for (const std::string& cookie : batch_.options.cookies) {
        cookies.push_back(CookieForHost(cookie, host));
    }
    const bool taken = co_await AddCookies(batch_.session.get(), cookies, kCookieLimit);
    if (!taken) {
        throw AppError(error_number::kOperationFailed,
                       "The engine did not take the --cookie cookies in time.");
    }
}

// The element --wait-for names, there and laid out; throws when it is not in time.
Task<void> BatchView::WaitForElement() {
    if (!batch_.options.wait_for) co_return;
    const std::string& selector = *batch_.options.wait_for;
    const auto wait = co_await browser_.WaitForElement(selector, batch_.options.wait_for_timeout);
    const std::string named = "--wait-for \"" + selector + "\": ";
    const std::string within = " within " + SecondsText(batch_.options.wait_for_timeout) + ".";
    switch (wait) {
        case WebKitBrowser::ElementWait::kFound:
            co_return;
        case WebKitBrowser::ElementWait::kMissing:
            throw AppError(error_number::kOperationFailed,
                           named + "no element of the page matched it" + within);
        case WebKitBrowser::ElementWait::kEmpty:
            throw AppError(error_number::kOperationFailed,
                           named + "the element it matched was not laid out" + within);
        case WebKitBrowser::ElementWait::kInvalid:
            throw AppError(error_number::kInvalidValue, named + "not a CSS selector.");
        case WebKitBrowser::ElementWait::kNoAnswer:
            break;
    }
    throw AppError(error_number::kOperationFailed, named + "the page did not answer" + within);
}

// The --script files, in the page's own world, in their order; one that throws or does not end
// fails the page.
Task<void> BatchView::RunUserScripts() {
    for (std::size_t i = 0; i < batch_.options.scripts.size(); ++i) {
        const std::string& file = batch_.options.script_files[i];
        const ScriptAnswer answer =
            co_await browser_.RunPageScript(batch_.options.scripts[i], file, kUserScriptLimit);
        if (answer.ok) continue;
        if (!answer.answered) {
            throw AppError(error_number::kOperationFailed,
                           "--script " + file + " did not end within " +
                               std::to_string(kUserScriptLimit.count()) + " s.");
        }
        const ScriptError error = ReadScriptError(answer.error);
        throw AppError(error_number::kOperationFailed,
                       "--script " + file +
                           (error.line > 0 ? " line " + std::to_string(error.line) : "") + ": " +
                           error.message);
    }
}

Task<SnapshotRequest> BatchView::Request() {
    // Only a drawing of the view at a typed size loses its scroll bar's columns.
    std::int32_t scroll_bar_width = 0;
    if (batch_.options.size) scroll_bar_width = co_await browser_.VerticalScrollBarWidth();
    co_return RequestFromOptions(batch_.options, batch_.folder, batch_.name_counter,
                                 scroll_bar_width);
}

Task<SnapshotResult> BatchView::Snapshot() {
    SnapshotHooks hooks;
    const auto hold = [this](PictureSize size) {
        batch_.in_flight.Hold(index_, size, browser_.ScaleFactor(),
                              browser_.DrawingBytesPerPixel());
    };
    hooks.document_size_read = hold;
    hooks.drawing = [this, hold] {
        // The last point at which a page is let go: from here on, its picture is finished.
        if (batch_.cut_short) throw Dropped{};
        if (batch_.options.size) {
            hold(PictureSize{batch_.options.size->width, batch_.options.size->height});
        }
        // As the window does: the view is not drawn on screen at the picture's size.
        browser_.SetVisible(false);
    };
    if (batch_.options.delay.count() > 0) hooks.content_ready = [this] { return Pause(); };
    hooks.writing = [this](std::function<void()> write) {
        return storage_.Write(PageFileName(browser_.LocationName(), browser_.LocationURL()),
                              std::move(write));
    };
    browser_.HoldPageNavigations(true);
    const SnapshotRequest request = co_await Request();
    std::optional<SnapshotResult> result;
    std::exception_ptr failure;
    // From here a signal lets the page go only at the drawing hook.
    droppable_ = false;
    try {
        result = co_await TakeSnapshot(browser_, storage_, request, hooks);
    } catch (...) {
        failure = std::current_exception();
    }
    storage_.ReleaseName();
    batch_.in_flight.Release(index_);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

// The --delay after the deferred content; a signal ends it early, and the picture is taken at
// once.
Task<void> BatchView::Pause() {
    const auto cut_short = [this] { return batch_.cut_short; };
    co_await WaitUntil(batch_.cut, cut_short, batch_.options.delay);
}

// The picture's line, and the notes on what it lacks.
void BatchView::Report(const std::string& address, const SnapshotResult& result) {
    const PictureSize size = result.file_size.value_or(PictureSize{});
    std::string path = AsGiven(batch_, result.path);
    // Standard output holds the picture; its line goes to standard error.
    std::FILE* lines = batch_.out;
    if (batch_.options.to_standard_output) {
        CopyToStandardOutput(result.path);
        path = "-";
        lines = batch_.err;
    }
    ++batch_.done;
    if (!WriteLine(batch_, lines,
                   PrintableText(address) + "\t" + PrintableText(path) + "\t" +
                       std::to_string(size.width) + " x " + std::to_string(size.height))) {
        batch_.lines_lost = true;
    }
    // The picture is written, as the window's notification tells, with what it lacks.
    if (cut_off_) {
        MissingContent missing = result.missing;
        // Fonts wait for the load, which never ended: they say nothing more.
        missing.fonts = false;
        missing.unknown = false;
        Tell(batch_, address,
             "The page had not finished loading after " + std::to_string(kLoadLimit.count()) +
                 " seconds; it was drawn as far as it had come." +
                 (missing.Any() ? " " + MissingText(missing) : std::string()));
    } else if (result.missing.Any() && !batch_.options.quiet) {
        Tell(batch_, address, MissingText(result.missing));
    }
}

// The whole document is more than the engine draws at once.
bool BatchView::TooLargeForTheEngine(const SnapshotResult& result) {
    if (batch_.options.size || !result.size || !result.failure ||
        result.failure->Number() != error_number::kOutOfMemory) {
        return false;
    }
    const PictureSize pixels = ScaledPictureSize(*result.size, browser_.ScaleFactor());
    return !EngineCanDraw(pixels.width, pixels.height);
}

// The refusal with the widest --width at which the page is drawn whole, found by laying it out
// there: narrower, its text wraps and makes it longer, so the first guess from its height may
// still be too large.
Task<std::string> BatchView::AdviseWidth(const AppError& refusal, PictureSize size) {
    const std::int32_t scale = std::max(browser_.ScaleFactor(), 1);
    std::optional<std::int32_t> whole;
    try {
        for (int attempt = 0; attempt < 8 && !whole; ++attempt) {
            const std::int32_t width = WidestDrawableWidth(size.height, scale);
            if (width < 1 || width >= size.width) break;
            const ScrollSize at = co_await browser_.DocumentSizeAtWidth(width);
            size = PictureSize{at.width, at.height};
            if (EngineCanDraw(std::int64_t{at.width} * scale, std::int64_t{at.height} * scale)) {
                whole = width;
            }
        }
    } catch (const AppError&) {
        // No layout to measure: the refusal's own advice stands.
        whole.reset();
    }
    std::string text = FailureReason(refusal);
    if (!whole) co_return text;
    const auto advice = text.rfind(" Give a narrower --width");
    if (advice != std::string::npos) text.erase(advice);
    co_return text + " At --width " + std::to_string(*whole) + " it is drawn whole.";
}

// The picture written for standard output, there, then gone from the batch's folder.
void BatchView::CopyToStandardOutput(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw AppError(error_number::kFileAccess, "The picture could not be read back.",
                       SystemCause(errno, path));
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    bool written = true;
    while (written && file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        written = std::fwrite(buffer.data(), 1, count, batch_.out) == count;
    }
    const bool read_whole = file.eof();
    file.close();
    ::unlink(path.c_str());
    if (!written || std::fflush(batch_.out) != 0) {
        throw AppError(error_number::kFileAccess,
                       "The picture could not be written to standard output.",
                       std::strerror(errno));
    }
    if (!read_whole) {
        throw AppError(error_number::kFileAccess, "The picture could not be read back.", path);
    }
}

Task<void> BatchView::Failed(const std::string& address, const AppError& failure) {
    if (overdue_) {
        ReportFailure(
            batch_, address,
            AppError(error_number::kOperationFailed, PageOverdueText(batch_.watchdog.PageBound())));
    } else {
        ReportFailure(batch_, address, failure);
    }
    // The next address gets a web process that no page of this one holds up.
    co_await browser_.RestartWebProcess();
}

void BatchView::PlaceAtLoadingSize() {
    const auto width = batch_.options.size ? batch_.options.size->width : batch_.options.width;
    browser_.Move(0, 0, static_cast<float>(width), static_cast<float>(kViewHeight));
}

}  // namespace vistrel::batch
