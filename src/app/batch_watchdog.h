#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vistrel {

// What a batch run has done so far, and what of it is overdue; times are given, so the rules
// are the same for the watchdog's thread and for tests.
class BatchProgress {
public:
    using Clock = std::chrono::steady_clock;

    struct Bounds {
        // From the run's start until the browser engine first answers a view: the toolkit's
        // start, the engine's processes starting, the first view.
        Clock::duration start;
        // The sum of one page's own bounds: a page taking longer is stuck.
        Clock::duration page;
    };

    BatchProgress(Bounds bounds, std::vector<std::string> addresses, Clock::time_point now);

    void EngineStarted() { engine_started_ = true; }
    // View `view` takes the next address at `now`.
    void PageBegun(std::size_t view, Clock::time_point now);
    // Its page has given its picture or its failure line.
    void PageEnded(std::size_t view, Clock::time_point now);

    // The engine has not started within its bound.
    bool StartOverdue(Clock::time_point now) const;
    // The views whose page has been under way longer than a page's bound.
    std::vector<std::size_t> OverduePages(Clock::time_point now) const;
    // No page has ended for a page's bound and `grace` more while pages are under way: what
    // is done on the main loop about overdue pages has not helped.
    bool Stalled(Clock::time_point now, Clock::duration grace) const;

    // The address each view has under way.
    std::vector<std::string> PagesUnderWay() const;
    // The addresses no view has taken yet.
    std::vector<std::string> PagesNotBegun() const;

    const Bounds& bounds() const { return bounds_; }

private:
    struct UnderWay {
        std::size_t address;
        Clock::time_point since;
    };

    Bounds bounds_;
    std::vector<std::string> addresses_;
    Clock::time_point started_;
    Clock::time_point last_progress_;
    bool engine_started_ = false;
    std::size_t next_address_ = 0;
    std::vector<std::optional<UnderWay>> under_way_;  // by view
};

// Ends a batch run that has stopped, from a thread of its own: the main thread may be the one
// stuck (inside the engine's start, or in a call into it that never returns).
//   - The engine not started within its bound: "The browser engine did not start within N
//     seconds." on `err`, and the run ends with status 1.
//   - No page ended for longer than a page's bound and a grace after it: each page under way
//     gets its failure line, each address not begun one that says the run ended, and the run
//     ends with status 1.
// Ending the run kills the engine's helper processes first and leaves no file: a picture being
// written has no name until it is whole.
//
// In a running Vistrel that captures for other processes (`ends_process` false) the process and
// its helpers serve other batches too: the lines are kept for the main loop instead
// (TakeStuckLines), which ends this batch's pages, and the watchdog looks no further.
class BatchWatchdog {
public:
    using Clock = BatchProgress::Clock;

    // How much longer than a page's bound the main loop is given to end a stuck page itself.
    static constexpr std::chrono::seconds kStallGrace{30};

    BatchWatchdog(BatchProgress::Bounds bounds, std::vector<std::string> addresses, std::FILE* err,
                  bool ends_process = true);
    ~BatchWatchdog();
    BatchWatchdog(const BatchWatchdog&) = delete;
    BatchWatchdog& operator=(const BatchWatchdog&) = delete;

    void EngineStarted();
    void PageBegun(std::size_t view);
    void PageEnded(std::size_t view);
    // The views whose page is overdue now, for the main loop to end.
    std::vector<std::size_t> OverduePages();
    // The failure lines of a batch that has stopped, once, where the process is not ended.
    std::optional<std::vector<std::string>> TakeStuckLines();
    // A page's bound, in whole seconds.
    std::chrono::seconds PageBound() const { return page_bound_; }

private:
    void Watch();
    // True when the watchdog is to look no further.
    bool EndRun(std::vector<std::string> lines);

    std::FILE* err_;
    bool ends_process_;
    std::optional<std::vector<std::string>> stuck_lines_;
    std::chrono::seconds page_bound_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    BatchProgress progress_;
    std::thread thread_;
};

// Seams for tests of pages that outlive their bounds.
namespace batch_watchdog_seams {

// A page's bound for the watchdogs made from now on in place of the one they are given; none
// gives theirs back.
void SetPageBound(std::optional<std::chrono::seconds> bound);

}  // namespace batch_watchdog_seams

// The text of a page's failure line when it did not end within `bound`.
std::string PageOverdueText(std::chrono::seconds bound);

}  // namespace vistrel
