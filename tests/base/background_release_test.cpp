// Memory given back beside the caller: on a thread of its own, and always before the next one.
#include "base/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// Records where and when it was given back.
struct Held {
    // Shared with the test so that it outlives the object that fills it in.
    struct Record {
        std::atomic<bool> released{false};
        std::thread::id thread;
    };
    std::shared_ptr<Record> record;
    std::chrono::milliseconds slow{0};

    Held(std::shared_ptr<Record> r, std::chrono::milliseconds s) : record(std::move(r)), slow(s) {}
    // Moving empties the source's pointer, so only the last holder records a release and sleeps;
    // temporaries passed along do neither.
    Held(Held&& other) noexcept = default;
    Held& operator=(Held&&) = delete;
    ~Held() {
        if (!record) return;  // moved from
        std::this_thread::sleep_for(slow);
        record->thread = std::this_thread::get_id();
        // Set after the thread id, so a reader that sees true can also read the id.
        record->released = true;
    }
};

TEST(BackgroundReleaseTest, GivesBackOnAnotherThreadWithoutHoldingTheCallerUp) {
    auto record = std::make_shared<Held::Record>();
    BackgroundRelease<Held> release;
    const auto start = std::chrono::steady_clock::now();
    release.Give(Held(record, 300ms));
    // A release on the calling thread would take at least 300 ms, so staying under 250 ms shows
    // that the caller was not held up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
    release.Wait();
    EXPECT_TRUE(record->released);
    EXPECT_NE(record->thread, std::this_thread::get_id());
}

TEST(BackgroundReleaseTest, TheNextGiveAndTheEndWaitForTheLastRelease) {
    auto first = std::make_shared<Held::Record>();
    auto second = std::make_shared<Held::Record>();
    {
        BackgroundRelease<Held> release;
        release.Give(Held(first, 100ms));
        // This call must sit out the first release; leaving the block then destroys the releaser,
        // which must finish the second.
        release.Give(Held(second, 100ms));
        EXPECT_TRUE(first->released);
    }
    EXPECT_TRUE(second->released);
}

}  // namespace
}  // namespace vistrel
