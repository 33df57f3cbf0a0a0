#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vistrel {

// Runs several tasks on the main thread at once, each on a stack of its own. The browser layer
// waits for the engine in main-loop iterations (IterateUntil); inside a task such a wait gives
// the thread back to this scheduler instead, which iterates the main loop and resumes whichever
// task's wait is over. So the same synchronous capture code drives several browser views at a
// time, and each view's engine works while the others are being waited for.
//
// One scheduler runs at a time, on the thread that owns the default main context.
class CooperativeTasks {
public:
    using Clock = std::chrono::steady_clock;

    explicit CooperativeTasks(std::size_t stack_bytes = kDefaultStackBytes);
    ~CooperativeTasks();
    CooperativeTasks(const CooperativeTasks&) = delete;
    CooperativeTasks& operator=(const CooperativeTasks&) = delete;

    // Adds a task; it starts when Run() is called. A task ends when its function returns; an
    // exception that leaves it ends the program (tasks report their own failures).
    void Add(std::function<void()> task);

    // Runs the tasks and the main loop until every task has ended.
    void Run();

    // True inside a task of the running scheduler.
    static bool InTask() noexcept;

    // Inside a task: gives the thread back until `ready` holds or `deadline` passes, and returns
    // whether `ready` holds. Only IterateUntil calls this.
    static bool WaitInTask(const std::function<bool()>& ready, Clock::time_point deadline);

    // The browser engine's and GTK's calls run deep; the stacks are reserved, not committed.
    static constexpr std::size_t kDefaultStackBytes = std::size_t{8} << 20;

    struct Task;

private:
    void Resume(Task& task);

    std::size_t stack_bytes_;
    std::vector<std::unique_ptr<Task>> tasks_;
};

}  // namespace vistrel
