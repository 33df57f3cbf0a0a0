#include "platform/cooperative_tasks.h"

#include <cxxabi.h>
#include <glib.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/app_error.h"

namespace vistrel {

namespace {

// A task's stack: reserved address space with a guard page below it.
class TaskStack {
public:
    explicit TaskStack(std::size_t bytes) : bytes_(bytes + Guard()) {
        base_ = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (base_ == MAP_FAILED) {
            throw AppError(error_number::kOutOfMemory, "Out of memory: no stack for a task.");
        }
        ::mprotect(base_, Guard(), PROT_NONE);
    }
    ~TaskStack() { ::munmap(base_, bytes_); }
    TaskStack(const TaskStack&) = delete;
    TaskStack& operator=(const TaskStack&) = delete;

    void* Top() const { return static_cast<char*>(base_) + Guard(); }
    std::size_t Usable() const { return bytes_ - Guard(); }

private:
    static std::size_t Guard() { return 4096; }
    void* base_;
    std::size_t bytes_;
};

// The C++ runtime keeps the exceptions being handled per thread. A task that waits inside a
// catch block would otherwise hand its handled exception to the next task that runs: each task
// keeps its own (the layout of libstdc++'s __cxa_eh_globals).
struct ExceptionState {
    void* caught_exceptions = nullptr;
    unsigned int uncaught_exceptions = 0;
};

ExceptionState* RuntimeExceptionState() {
    return reinterpret_cast<ExceptionState*>(abi::__cxa_get_globals());
}

}  // namespace

struct CooperativeTasks::Task {
    explicit Task(std::size_t stack_bytes) : stack(stack_bytes) {}

    TaskStack stack;
    ucontext_t context{};
    std::function<void()> body;
    // While waiting: what ends the wait.
    const std::function<bool()>* ready = nullptr;
    Clock::time_point deadline;
    bool waiting = false;
    bool done = false;
    ExceptionState exceptions;
};

namespace {

struct SchedulerState {
    ucontext_t context{};
    CooperativeTasks::Task* current = nullptr;
    bool running = false;
};
thread_local SchedulerState scheduler;

}  // namespace

CooperativeTasks::CooperativeTasks(std::size_t stack_bytes) : stack_bytes_(stack_bytes) {}

CooperativeTasks::~CooperativeTasks() = default;

void CooperativeTasks::Add(std::function<void()> body) {
    auto task = std::make_unique<Task>(stack_bytes_);
    task->body = std::move(body);
    tasks_.push_back(std::move(task));
}

bool CooperativeTasks::InTask() noexcept { return scheduler.current != nullptr; }

bool CooperativeTasks::WaitInTask(const std::function<bool()>& ready, Clock::time_point deadline) {
    Task& task = *scheduler.current;
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    task.ready = &ready;
    task.deadline = deadline;
    task.waiting = true;
    ::swapcontext(&task.context, &scheduler.context);
    task.waiting = false;
    task.ready = nullptr;
    return ready();
}

void CooperativeTasks::Resume(Task& task) {
    ExceptionState* runtime = RuntimeExceptionState();
    const ExceptionState outside = *runtime;
    *runtime = task.exceptions;
    scheduler.current = &task;
    ::swapcontext(&scheduler.context, &task.context);
    scheduler.current = nullptr;
    task.exceptions = *runtime;
    *runtime = outside;
}

void CooperativeTasks::Run() {
    if (scheduler.running) std::abort();
    scheduler.running = true;
    for (auto& task : tasks_) {
        ::getcontext(&task->context);
        task->context.uc_stack.ss_sp = task->stack.Top();
        task->context.uc_stack.ss_size = task->stack.Usable();
        task->context.uc_link = nullptr;
        // makecontext passes ints only: the task finds itself through the scheduler.
        ::makecontext(
            &task->context,
            [] {
                Task& self = *scheduler.current;
                try {
                    self.body();
                } catch (...) {
                    std::terminate();
                }
                self.done = true;
                ::swapcontext(&self.context, &scheduler.context);
            },
            0);
    }

    while (true) {
        bool any_left = false;
        bool ran = false;
        auto earliest = Clock::time_point::max();
        for (auto& task : tasks_) {
            if (task->done) continue;
            if (!task->waiting || (*task->ready)() || Clock::now() >= task->deadline) {
                Resume(*task);
                ran = true;
            }
            if (task->done) continue;
            any_left = true;
            if (task->waiting) earliest = std::min(earliest, task->deadline);
        }
        if (!any_left) break;
        if (ran) {
            // A task may have made another's wait end without any event: look again soon,
            // dispatching what is pending meanwhile.
            g_main_context_iteration(nullptr, FALSE);
            continue;
        }
        // Sleep in the main loop until an event comes or the first wait's deadline passes.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
        bool expired = false;
        // Woken once a minute at least: a wait may be bounded by far more than a timer takes.
        const guint timer = g_timeout_add(
            static_cast<guint>(std::clamp<long long>(left, 0, 60'000)) + 1,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &expired);
        g_main_context_iteration(nullptr, TRUE);
        if (!expired) g_source_remove(timer);
    }
    scheduler.running = false;
}

}  // namespace vistrel
