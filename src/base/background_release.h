#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace vistrel {

// Gives back what it is handed on a thread of its own, so that the caller does not wait while a
// large block of memory goes back to the system (a picture of 2 GB takes the best part of a
// second). One release at a time: the next Give, Wait and the destructor wait for the last one.
template <typename T>
class BackgroundRelease {
public:
    BackgroundRelease() = default;
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;
    ~BackgroundRelease() { Wait(); }

    void Give(T&& value) {
        Wait();
        try {
            worker_ =
                std::thread([held = std::move(value)]() mutable { T gone = std::move(held); });
        } catch (const std::system_error&) {
            // No thread to be had: the value went with the failed thread's state, here.
        }
    }

    // Returns once everything handed over has been given back.
    void Wait() {
        if (worker_.joinable()) worker_.join();
    }

private:
    std::thread worker_;
};

}  // namespace vistrel
