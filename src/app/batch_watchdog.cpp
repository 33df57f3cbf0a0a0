/*
 * Watches a batch run from a separate thread and ends it once the engine's start or the pages take
 * too long. The main loop reports events through the locked calls of the watchdog, which stamps
 * them with the current time and passes them to a progress record that holds no lock or clock of
 * its own. The thread asks that record, under the same mutex, whether a bound has passed. If so,
 * it either prints the failure lines and ends the process, or stores them for the main loop to
 * take.
 */
#include "app/batch_watchdog.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/app_error.h"
#include "browsing/browser.h"
#include "capture/batch_messages.h"
#include "capture/snapshot.h"
#include "system/descendant_processes.h"

namespace vistrel {

namespace {

// How often the thread looks: a bound is kept to within this.
constexpr std::chrono::milliseconds kLookEvery{100};

// Rounds up, so a bound of 1500 ms reads as 2 seconds and a fraction of a second never reads as 0.
long WholeSeconds(BatchProgress::Clock::duration duration) {
    return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(duration).count());
}

std::optional<std::chrono::seconds>& PageBoundForTests() {
    static std::optional<std::chrono::seconds> bound;
    return bound;
}

// Applied only while a watchdog is constructed, so changing the test bound leaves existing
// watchdogs as they are.
BatchProgress::Bounds Effective(BatchProgress::Bounds bounds) {
    if (const auto& bound = PageBoundForTests(); bound.has_value()) bounds.page = *bound;
    return bounds;
}

}  // namespace

BatchProgress::BatchProgress(Bounds bounds, std::vector<std::string> addresses,
                             Clock::time_point now)
    : bounds_(bounds), addresses_(std::move(addresses)), started_(now), last_progress_(now) {}

// Once the addresses run out, the index stays at their count: with two addresses, a third call
// records index 2, which PagesUnderWay leaves out.
void BatchProgress::PageBegun(std::size_t view, Clock::time_point now) {
    if (under_way_.size() <= view) under_way_.resize(view + 1);
    under_way_[view] = UnderWay{next_address_, now};
    if (next_address_ < addresses_.size()) ++next_address_;
}

// A failed page counts as progress too, since what matters here is that pages keep ending.
void BatchProgress::PageEnded(std::size_t view, Clock::time_point now) {
    if (view < under_way_.size()) under_way_[view].reset();
    last_progress_ = now;
}

bool BatchProgress::StartOverdue(Clock::time_point now) const {
    return !engine_started_ && now - started_ > bounds_.start;
}

std::vector<std::size_t> BatchProgress::OverduePages(Clock::time_point now) const {
    std::vector<std::size_t> overdue;
    for (std::size_t view = 0; view < under_way_.size(); ++view) {
        const auto& page = under_way_[view];
        if (page.has_value() && now - page->since > bounds_.page) {
            overdue.push_back(view);
        }
    }
    return overdue;
}

// Measured from the last page end in any view, not from each page's own beginning. With a bound of
// 60 s and a grace of 30 s, it holds once more than 90 s pass without an end, while one view still
// finishing pages keeps it false.
bool BatchProgress::Stalled(Clock::time_point now, Clock::duration grace) const {
    const bool any_under_way =
        std::any_of(under_way_.begin(), under_way_.end(), [](const auto& page) { return page; });
    return engine_started_ && any_under_way && now - last_progress_ > bounds_.page + grace;
}

std::vector<std::string> BatchProgress::PagesUnderWay() const {
    std::vector<std::string> pages;
    for (const auto& page : under_way_) {
        if (page && page->address < addresses_.size()) pages.push_back(addresses_[page->address]);
    }
    return pages;
}

// The index never passes the address count, so the range is valid, and empty once all are taken.
std::vector<std::string> BatchProgress::PagesNotBegun() const {
    return {addresses_.begin() + static_cast<std::ptrdiff_t>(next_address_), addresses_.end()};
}

namespace batch_watchdog_seams {

void SetPageBound(std::optional<std::chrono::seconds> bound) { PageBoundForTests() = bound; }

}  // namespace batch_watchdog_seams

std::string PageOverdueText(std::chrono::seconds bound) {
    return "The page did not finish within " + std::to_string(bound.count()) + " seconds.";
}

// The thread starts in the last initializer, because Watch uses the mutex, the flag and the
// progress at once; thread_ must stay the last member declared.
BatchWatchdog::BatchWatchdog(BatchProgress::Bounds bounds, std::vector<std::string> addresses,
                             std::FILE* err, bool ends_process)
    : err_(err),
      ends_process_(ends_process),
      page_bound_(std::chrono::ceil<std::chrono::seconds>(Effective(bounds).page)),
      progress_(Effective(bounds), std::move(addresses), Clock::now()),
      thread_([this] { Watch(); }) {}

BatchWatchdog::~BatchWatchdog() {
    {
        // The lock is released before the join: Watch has to take the mutex again to see the flag
        // and return.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void BatchWatchdog::EngineStarted() {
    const std::lock_guard lock(mutex_);
    progress_.EngineStarted();
}

void BatchWatchdog::PageBegun(std::size_t view) {
    const std::lock_guard lock(mutex_);
    progress_.PageBegun(view, Clock::now());
}

void BatchWatchdog::PageEnded(std::size_t view) {
    const std::lock_guard lock(mutex_);
    progress_.PageEnded(view, Clock::now());
}

std::optional<std::vector<std::string>> BatchWatchdog::TakeStuckLines() {
    const std::lock_guard lock(mutex_);
    return std::exchange(stuck_lines_, std::nullopt);
}

// Nothing is marked as reported, so a view is listed again on each call until its page ends.
std::vector<std::size_t> BatchWatchdog::OverduePages() {
    const std::lock_guard lock(mutex_);
    return progress_.OverduePages(Clock::now());
}

// The wait releases the mutex while it sleeps and holds it again for the checks, so the main
// loop's calls get in between looks. The predicate makes a stop request end the loop without
// waiting out the interval.
void BatchWatchdog::Watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
        const auto now = Clock::now();
        if (progress_.StartOverdue(now) && EndRun({EngineNotStartedText(std::chrono::seconds(
                                               WholeSeconds(progress_.bounds().start)))})) {
            return;
        }
        if (progress_.Stalled(now, kStallGrace)) {
            const std::string stuck = FailureReason(
                AppError(error_number::kOperationFailed, PageOverdueText(page_bound_)));
            const std::string not_begun = FailureReason(
                AppError(error_number::kOperationFailed,
                         "The capture ended before this page: another one did not finish."));
            std::vector<std::string> lines;
            // As the batch's own failure lines read: "vistrel: ADDRESS: reason".
            const auto add = [&lines](const std::string& address, const std::string& reason) {
                std::string line = "vistrel: ";
                line += address;
                line += ": ";
                line += reason;
                lines.push_back(std::move(line));
            };
            for (const auto& address : progress_.PagesUnderWay()) add(address, stuck);
            for (const auto& address : progress_.PagesNotBegun()) add(address, not_begun);
            if (EndRun(std::move(lines))) return;
        }
    }
}

// Called with the mutex held, which also guards the stored lines against TakeStuckLines.
bool BatchWatchdog::EndRun(std::vector<std::string> lines) {
    if (!ends_process_) {
        stuck_lines_ = std::move(lines);
        return true;
    }
    // The helpers first: nothing of the run may be left once its lines are out.
    KillDescendantProcesses();
    for (const auto& line : lines) std::fprintf(err_, "%s\n", line.c_str());
    // _exit does not flush stdio buffers, so without this the lines could be lost.
    std::fflush(err_);
    // Not exit(): the main thread is stuck somewhere, maybe holding what exit handlers need.
    _exit(1);
}

}  // namespace vistrel
