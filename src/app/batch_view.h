#pragma once

// One view of the capture batch: loads its next address, prepares the page as the options ask,
// and takes the snapshot. Only the batch includes it.
#include "app/batch_state.h"
#include "app/capture_batch.h"

namespace vistrel::batch {

// The address to load for one given on the command line: as the address box takes it, but a
// file named by a relative path (which the box would take for a host name) by its full path.
inline std::string AddressToLoad(const std::string& given) {
    std::error_code error;
    if (!given.empty() && given.front() != '/' && std::filesystem::is_regular_file(given, error)) {
        const auto full = std::filesystem::absolute(given, error);
        if (!error) return full.string();
    }
    return given;
}

// "30 s", "1.5 s".
inline std::string SecondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000);
    return text;
}

inline double Seconds(MainLoopClock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// For G_MESSAGES_DEBUG=Vistrel: where each address's time went.
inline void LogStages(const std::string& address, MainLoopClock::duration load,
                      const SnapshotTimings& stages) {
    g_log("Vistrel", G_LOG_LEVEL_DEBUG,
          "%s: load %.3f s, deferred content %.3f s, drawing %.3f s, writing %.3f s",
          address.c_str(), Seconds(load), Seconds(stages.deferred_content), Seconds(stages.drawing),
          Seconds(stages.writing));
}

// One view of the batch, and its task: takes the next address until there is none.
class BatchView {
public:
    BatchView(Batch& batch, std::size_t index, AbsoluteLayout& layout)
        : batch_(batch), index_(index), storage_(batch, index), browser_(batch.session.get()) {
        PlaceAtLoadingSize();
        // No one is there to answer a page's question; none is shown.
        browser_.AnswerPageQuestions(true);
        const std::string clean_up = CleanUpStyleSheet(batch.options.hide, batch.options.remove);
        if (!clean_up.empty()) browser_.AddStyleSheet(clean_up, true);
        for (const std::string& style : batch.options.styles) browser_.AddStyleSheet(style, false);
        std::vector<std::pair<std::string, std::string>> headers;
        headers.reserve(batch.options.headers.size());
        for (const auto& field : batch.options.headers) {
            headers.emplace_back(field.name, field.value);
        }
        browser_.SetRequestHeaders(std::move(headers));
        if (batch.options.user_agent) browser_.SetUserAgent(*batch.options.user_agent);
        layout.Place(browser_.Widget(), browser_,
                     AbsoluteLayout::Placement{.exact_size = true, .hide_by_opacity = true});
    }

    void Run() {
        while (!batch_.cut_short && batch_.next_address < batch_.options.addresses.size()) {
            const std::string& address = batch_.options.addresses[batch_.next_address++];
            batch_.watchdog.PageBegun(index_);
            overdue_ = false;
            Capture(address);
            batch_.watchdog.PageEnded(index_);
        }
    }

    bool EngineAnswered() const { return browser_.EngineAnswered(); }

    // The page has outlived its bounds: its web process is ended, which ends every wait on the
    // engine, and the page fails as overdue.
    void EndOverduePage() {
        if (overdue_) return;
        overdue_ = true;
        browser_.AbandonPage(PageOverdueText(batch_.watchdog.PageBound()));
    }

private:
    void PlaceAtLoadingSize() {
        const auto width = batch_.options.size ? batch_.options.size->width : batch_.options.width;
        browser_.Move(0, 0, static_cast<float>(width), static_cast<float>(kViewHeight));
    }

    // Loads the address as the window's go button does; throws when no document came in time
    // (the engine's error page counts as none).
    void Load(const std::string& address) {
        browser_.HoldPageNavigations(false);
        browser_.SetVisible(true);
        PlaceAtLoadingSize();
        const std::string to_load = AddressToLoad(address);
        // Until its first load the batch's session has nothing cached to drop.
        if (batch_.loaded_any) WaitForTask(browser_.DropCachedCopy(to_load));
        batch_.loaded_any = true;
        GiveCookies(to_load);
        browser_.Navigate(to_load);
        const bool loaded = IterateUntil(
            [this] { return browser_.PageLoaded() || browser_.LoadFailure() || batch_.cut_short; },
            kLoadLimit);
        if (batch_.cut_short) throw Dropped{};
        if (const std::optional<std::string>& failure = browser_.LoadFailure()) {
            throw AppError(error_number::kOperationFailed, "The page could not be loaded.",
                           *failure);
        }
        cut_off_ = !loaded;
        if (!loaded && !browser_.HasDocument()) {
            throw AppError(
                error_number::kOperationFailed,
                "The page did not load within " + std::to_string(kLoadLimit.count()) + " seconds.");
        }
    }

    // The --cookie cookies, for the host `address` loads from; an address without one (a file)
    // has no cookies.
    void GiveCookies(const std::string& address) {
        const std::string host = HostOf(address);
        if (batch_.options.cookies.empty() || host.empty()) return;
        std::vector<Cookie> cookies;
        cookies.reserve(batch_.options.cookies.size());
        for (const std::string& cookie : batch_.options.cookies) {
            cookies.push_back(CookieForHost(cookie, host));
        }
        if (!WaitForTask(AddCookies(batch_.session.get(), cookies, kCookieLimit))) {
            throw AppError(error_number::kOperationFailed,
                           "The engine did not take the --cookie cookies in time.");
        }
    }

    SnapshotRequest Request() {
        SnapshotRequest request;
        request.folder = batch_.folder;
        if (batch_.options.size) {
            request.typed_size =
                PictureSize{batch_.options.size->width, batch_.options.size->height};
        }
        request.keep_scroll_bar = batch_.options.keep_scroll_bar;
        request.scroll_bar_width =
            request.typed_size ? WaitForTask(browser_.VerticalScrollBarWidth()) : 0;
        request.format = batch_.format;
        request.jpeg_quality = batch_.options.quality;
        request.name_counter = batch_.name_counter;
        request.deferred_content_limit = batch_.options.wait_deferred;
        request.element = batch_.options.selector;
        request.padding = batch_.options.padding;
        return request;
    }

    // The element --wait-for names, there and laid out; throws when it is not in time.
    void WaitForElement() {
        if (!batch_.options.wait_for) return;
        const std::string& selector = *batch_.options.wait_for;
        const auto wait =
            WaitForTask(browser_.WaitForElement(selector, batch_.options.wait_for_timeout), [this] {
                return batch_.cut_short;
            }).value_or(WebKitBrowser::ElementWait::kNoAnswer);
        if (batch_.cut_short) throw Dropped{};
        const std::string named = "--wait-for \"" + selector + "\": ";
        const std::string within = " within " + SecondsText(batch_.options.wait_for_timeout) + ".";
        switch (wait) {
            case WebKitBrowser::ElementWait::kFound:
                return;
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

    // The --script files, in the page's own world, in their order; one that throws or does not
    // end fails the page.
    void RunUserScripts() {
        for (std::size_t i = 0; i < batch_.options.scripts.size(); ++i) {
            const std::string& file = batch_.options.script_files[i];
            const ScriptAnswer answer =
                WaitForTask(
                    browser_.RunPageScript(batch_.options.scripts[i], file, kUserScriptLimit),
                    [this] { return batch_.cut_short; })
                    .value_or(ScriptAnswer{});
            if (batch_.cut_short) throw Dropped{};
            if (answer.ok) continue;
            if (!answer.answered) {
                throw AppError(error_number::kOperationFailed,
                               "--script " + file + " did not end within " +
                                   std::to_string(kUserScriptLimit.count()) + " s.");
            }
            const ScriptError error = ReadScriptError(answer.error);
            throw AppError(error_number::kOperationFailed,
                           "--script " + file +
                               (error.line > 0 ? " line " + std::to_string(error.line) : "") +
                               ": " + error.message);
        }
    }

    SnapshotResult Snapshot() {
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
        if (batch_.options.delay.count() > 0) {
            hooks.content_ready = [this] {
                IterateUntil([this] { return batch_.cut_short; }, batch_.options.delay);
            };
        }
        browser_.HoldPageNavigations(true);
        std::optional<SnapshotResult> result;
        try {
            result = WaitForTask(TakeSnapshot(browser_, storage_, Request(), hooks));
        } catch (const Dropped&) {
            storage_.ReleaseName();
            batch_.in_flight.Release(index_);
            throw;
        }
        storage_.ReleaseName();
        batch_.in_flight.Release(index_);
        return std::move(*result);
    }

    void Capture(const std::string& address) {
        try {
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
                               "A javascript: address runs a script in the page shown, and "
                               "there is none here: give the address of a page.");
            }
            const auto start = MainLoopClock::now();
            Load(address);
            WaitForElement();
            RunUserScripts();
            const auto loaded = MainLoopClock::now();
            SnapshotResult result = Snapshot();
            LogStages(address, loaded - start, result.timings);
            // Refused for the memory the other views' pictures hold: once they have given it
            // back, this one may fit.
            if (result.failure && result.failure->Number() == error_number::kOutOfMemory &&
                batch_.in_flight.HeldByOthers(index_) > 0) {
                IterateUntil([this] { return batch_.in_flight.HeldByOthers(index_) == 0; },
                             kBatchWaitLimit);
                result = Snapshot();
            }
            if (result.failure && result.size && TooLargeForTheEngine(result)) {
                throw AppError(result.failure->Number(),
                               AdviseWidth(*result.failure, *result.size));
            }
            if (result.failure) throw *result.failure;
            const PictureSize size = result.file_size.value_or(PictureSize{});
            std::string path = result.path;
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
                     "The page had not finished loading after " +
                         std::to_string(kLoadLimit.count()) +
                         " seconds; it was drawn as far as it had come." +
                         (missing.Any() ? " " + MissingText(missing) : std::string()));
            } else if (result.missing.Any() && !batch_.options.quiet) {
                Tell(batch_, address, MissingText(result.missing));
            }
        } catch (const Dropped&) {
            ++batch_.dropped;
        } catch (const AppError& failure) {
            ++batch_.done;
            Failed(address, failure);
        } catch (const std::exception& failure) {
            ++batch_.done;
            Failed(address, AppError(error_number::kOperationFailed, failure.what()));
        }
        browser_.HoldPageNavigations(false);
        browser_.SetVisible(true);
    }

    // The whole document is more than the engine draws at once.
    bool TooLargeForTheEngine(const SnapshotResult& result) {
        if (batch_.options.size || !result.size || !result.failure ||
            result.failure->Number() != error_number::kOutOfMemory) {
            return false;
        }
        const PictureSize pixels = ScaledPictureSize(*result.size, browser_.ScaleFactor());
        return !EngineCanDraw(pixels.width, pixels.height);
    }

    // The refusal with the widest --width at which the page is drawn whole, found by laying it
    // out there: narrower, its text wraps and makes it longer, so the first guess from its
    // height may still be too large.
    std::string AdviseWidth(const AppError& refusal, PictureSize size) {
        const std::int32_t scale = std::max(browser_.ScaleFactor(), 1);
        std::optional<std::int32_t> whole;
        try {
            for (int attempt = 0; attempt < 8 && !whole; ++attempt) {
                const std::int32_t width = WidestDrawableWidth(size.height, scale);
                if (width < 1 || width >= size.width) break;
                const ScrollSize at = WaitForTask(browser_.DocumentSizeAtWidth(width));
                size = PictureSize{at.width, at.height};
                if (EngineCanDraw(std::int64_t{at.width} * scale,
                                  std::int64_t{at.height} * scale)) {
                    whole = width;
                }
            }
        } catch (const AppError&) {
            // No layout to measure: the refusal's own advice stands.
            whole.reset();
        }
        std::string text = FailureReason(refusal);
        if (!whole) return text;
        const auto advice = text.rfind(" Give a narrower --width");
        if (advice != std::string::npos) text.erase(advice);
        return text + " At --width " + std::to_string(*whole) + " it is drawn whole.";
    }

    // The picture written for standard output, there, then gone from the batch's folder.
    void CopyToStandardOutput(const std::string& path) {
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

    void Failed(const std::string& address, const AppError& failure) {
        if (overdue_) {
            ReportFailure(batch_, address,
                          AppError(error_number::kOperationFailed,
                                   PageOverdueText(batch_.watchdog.PageBound())));
        } else {
            ReportFailure(batch_, address, failure);
        }
        // The next address gets a web process that no page of this one holds up.
        WaitForTask(browser_.RestartWebProcess());
    }

    Batch& batch_;
    std::size_t index_;
    // The page being captured had not finished loading at the load's bound.
    bool cut_off_ = false;
    BatchStorage storage_;
    WebKitBrowser browser_;
    bool overdue_ = false;
};

}  // namespace vistrel::batch
