#include "app/batch_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "capture/batch_messages.h"
#include "engine/webkit_browser.h"
#include "imagewriter/save_as_image.h"

namespace vistrel::batch {

namespace {

AppError NamedFileExists(const std::string& path) {
    return AppError(error_number::kFileAccess,
                    path + " exists: give --overwrite to replace it, or another name.");
}

}  // namespace

void PicturesInFlight::Hold(std::size_t view, PictureSize size, std::int32_t scale,
                            std::uint64_t bytes_per_pixel) {
    const PictureSize pixels = ScaledPictureSize(size, std::max(scale, 1));
    bytes_[view] = static_cast<std::uint64_t>(pixels.width) *
                   static_cast<std::uint64_t>(pixels.height) * bytes_per_pixel;
    changed_.Notify();
}

void PicturesInFlight::Release(std::size_t view) {
    bytes_[view] = 0;
    changed_.Notify();
}

std::uint64_t PicturesInFlight::HeldByOthers(std::size_t view) const {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i != view) total += bytes_[i];
    }
    return total;
}

Batch::Batch(const CaptureOptions& batch_options, std::FILE* out_stream, std::FILE* err_stream,
             std::size_t views, BatchWatchdog& batch_watchdog,
             GObjectPtr<WebKitNetworkSession> ready_session)
    : options(batch_options),
      out(out_stream),
      err(err_stream),
      in_flight(views),
      watchdog(batch_watchdog),
      session(batch_options.window_session ? BatchSession::WindowCopy()
                                           : BatchSession(std::move(ready_session))) {}

bool SessionReady(const Batch& batch) {
    if (const auto& failure = batch.session.Failure()) {
        std::fprintf(batch.err, "vistrel: --window-session: %s\n", FailureReason(*failure).c_str());
        return false;
    }
    if (batch.session.WindowDataMissing() && !batch.options.quiet) {
        std::fprintf(batch.err,
                     "vistrel: --window-session: the window has kept no cookies or site data "
                     "yet (%s): the pages are drawn without them.\n",
                     PrintableText(WindowDataFolder()).c_str());
    }
    return true;
}

std::string ForThisProcess(const Batch& batch, const std::string& path) {
    const std::string& folder = batch.options.working_folder;
    if (folder.empty() || path.empty() || path.front() == '/') return path;
    return folder + "/" + path;
}

std::string AsGiven(const Batch& batch, const std::string& path) {
    if (batch.caller_prefix.empty() || path.rfind(batch.caller_prefix, 0) != 0) return path;
    return path.substr(batch.caller_prefix.size());
}

void RefuseExistingNamedFile(const Batch& batch) {
    if (!batch.named_file || batch.options.overwrite) return;
    struct stat entry = {};
    if (::lstat(batch.named_file->c_str(), &entry) == 0) {
        throw NamedFileExists(AsGiven(batch, *batch.named_file));
    }
}

std::optional<std::uint64_t> BatchStorage::AvailableMemory() {
    const auto available = local_.AvailableMemory();
    if (!available) return available;
    const std::uint64_t others = batch_.in_flight.HeldByOthers(view_);
    return *available > others ? *available - others : 0;
}

OutputName BatchStorage::ChooseName(const std::string& folder, const std::string& cleaned_title,
                                    const std::string& extension, std::int16_t counter) {
    if (batch_.named_file) {
        // While saving: another program made the file while the picture was written; it stays.
        if (saving_) throw NamedFileExists(AsGiven(batch_, *batch_.named_file));
        RefuseExistingNamedFile(batch_);
        next_counter_ = counter;
        return OutputName{*batch_.named_file, counter, false};
    }
    if (saving_) {
        // The name is taken: by another program while the picture was written, or by the view
        // that wrote a picture of this title while this one's name was chosen. The next free
        // one, as the window's snapshot takes it, for the latter from the counter as that view
        // left it.
        const std::int16_t from =
            std::exchange(chosen_early_, false) ? counter_when_held_ : counter;
        OutputName name = local_.ChooseName(folder, cleaned_title, extension, from);
        next_counter_ = name.next_fcopy;
        return name;
    }
    const std::string key = TitleKey(folder, cleaned_title, extension);
    if (held_title_ != key) {
        // Chosen on the main loop, before Write could wait for the title: the title is taken
        // now when it is free; when another view is writing it, the name chosen here may meet
        // that view's at publishing, and is then chosen again (above).
        ReleaseName();
        if (TitleFree(key)) {
            HoldName(key);
        } else {
            counter_when_held_ = batch_.name_counter;
            chosen_early_ = true;
        }
    }
    OutputName name = local_.ChooseName(folder, cleaned_title, extension, counter_when_held_);
    next_counter_ = name.next_fcopy;
    return name;
}

void BatchStorage::Save(std::optional<PictureFormat> format, const FileTarget& target,
                        const Surface& picture, std::int32_t width, std::int32_t height,
                        std::uint8_t jpeg_quality) {
    // A named file is written in the type asked for whatever its extension (".jpeg"), and with
    // --overwrite replaces what is there by a whole picture.
    FileTarget to_write = target;
    if (batch_.named_file && batch_.options.overwrite) to_write.next_when_taken = nullptr;
    saving_ = true;
    try {
        local_.Save(format, to_write, picture, width, height, jpeg_quality);
    } catch (...) {
        saving_ = false;
        throw;
    }
    saving_ = false;
}

Task<void> BatchStorage::Write(std::string cleaned_title, std::function<void()> write) {
    if (!batch_.named_file) {
        const std::string key =
            TitleKey(batch_.folder, cleaned_title, ExtensionOf(batch_.options.format));
        if (held_title_ != key) {
            co_await WaitUntil(
                batch_.titles_changed, [this, &key] { return TitleFree(key); }, kBatchWaitLimit);
            HoldName(key);
        }
    }
    // From here until the thread has ended, only that thread touches this storage.
    std::exception_ptr failure;
    try {
        co_await OnThread(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && next_counter_) batch_.name_counter = *next_counter_;
    ReleaseName();
    if (failure) std::rethrow_exception(failure);
}

void BatchStorage::ReleaseName() {
    if (!held_title_.empty()) {
        batch_.titles_being_written.erase(held_title_);
        batch_.titles_changed.Notify();
    }
    held_title_.clear();
    next_counter_.reset();
    chosen_early_ = false;
}

std::string BatchStorage::TitleKey(const std::string& folder, const std::string& cleaned_title,
                                   const std::string& extension) const {
    return folder + cleaned_title + extension;
}

bool BatchStorage::TitleFree(const std::string& key) const {
    return batch_.titles_being_written.count(key) == 0;
}

void BatchStorage::HoldName(const std::string& key) {
    batch_.titles_being_written.insert(key);
    held_title_ = key;
    counter_when_held_ = batch_.name_counter;
}

bool ShowsProgress(const Batch& batch) { return !batch.options.quiet && batch.err_is_terminal; }

bool WriteLine(Batch& batch, std::FILE* stream, const std::string& line) {
    if (batch.progress_shown) {
        // Back to the line's start and cleared to its end.
        std::fputs("\r\033[K", batch.err);
        std::fflush(batch.err);
        batch.progress_shown = false;
    }
    const bool written =
        std::fprintf(stream, "%s\n", line.c_str()) >= 0 && std::fflush(stream) == 0;
    if (ShowsProgress(batch) && !batch.ended && batch.done < batch.options.addresses.size()) {
        std::fputs(ProgressText(batch.done, batch.options.addresses.size()).c_str(), batch.err);
        std::fflush(batch.err);
        batch.progress_shown = true;
    }
    return written;
}

void Tell(Batch& batch, const std::string& address, const std::string& text) {
    WriteLine(batch, batch.err, "vistrel: " + PrintableText(address) + ": " + text);
}

void ReportFailure(Batch& batch, const std::string& address, const AppError& failure) {
    ++batch.failures;
    Tell(batch, address, FailureReason(failure));
}

}  // namespace vistrel::batch
