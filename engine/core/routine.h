// Multi-frame routines as C++20 coroutines. A routine belongs to a node and dies with it. Inside one:
//   co_await NextFrame();              resume on the next frame
//   co_await WaitSeconds(2);           after 2 s of real (unscaled) time
//   co_await WaitUntil([&]{ ... });    the first frame the condition holds
//   co_await Other();                  run another routine to its end (it starts at once)
//   co_await engine.LoadSceneAdditive("Stage_kum");   until a scene load or unload is done
// Every wait but a finished routine or scene operation lasts at least one frame. Routines are resumed
// from the scheduler's queue, never from each other, so deep chains cannot overflow the stack.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Node;
class Scheduler;
struct RoutineTask;
struct SceneOpState;

class Routine {
public:
    struct promise_type {
        RoutineTask* task = nullptr;  // set when the scheduler takes the routine
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();

    // Awaiting a routine runs it as a child of the awaiting routine's owner.
    struct Awaiter {
        Handle child;
        std::shared_ptr<RoutineTask> task;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && noexcept;

    Handle Release() {
        Handle h = h_;
        h_ = nullptr;
        return h;
    }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

// A handle to a started routine; empty when it has ended or was never started.
class RoutineRef {
public:
    RoutineRef() = default;
    explicit RoutineRef(std::weak_ptr<RoutineTask> t) : task_(std::move(t)) {}
    bool Running() const;
    void Stop();

    struct Awaiter {
        std::shared_ptr<RoutineTask> task;
        bool await_ready() const noexcept;
        bool await_suspend(Routine::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return {task_.lock()}; }

private:
    std::weak_ptr<RoutineTask> task_;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

enum class WaitKind { None, Frame, RealTime, Condition, Task, SceneOp };

struct RoutineTask {
    Routine::Handle handle;
    Node* owner = nullptr;
    WaitKind wait = WaitKind::None;
    uint64_t sinceFrame = 0;
    double until = 0;
    std::function<bool()> condition;
    std::shared_ptr<RoutineTask> child;        // WaitKind::Task
    std::shared_ptr<SceneOpState> op;          // WaitKind::SceneOp
    std::weak_ptr<RoutineTask> waiter;         // the routine waiting for this one
    std::weak_ptr<RoutineTask> self;
    bool done = false;
    bool running = false;
};

class Scheduler {
public:
    ~Scheduler();
    // Takes the routine, runs it to its first wait and returns a handle to it.
    RoutineRef Start(Routine r, Node* owner);
    std::shared_ptr<RoutineTask> StartTask(Routine::Handle h, Node* owner);
    // Once a frame: resumes every routine whose wait is over.
    void ResumePass(uint64_t frame, double realTime);
    // Ends every routine whose owner is being destroyed.
    void KillDying();
    void Kill(RoutineTask& t);
    void KillAll();
    size_t Count() const { return tasks_.size(); }

private:
    void Resume(const std::shared_ptr<RoutineTask>& t);
    bool Ready(const RoutineTask& t, uint64_t frame, double realTime) const;
    void Finish(RoutineTask& t);

    std::vector<std::shared_ptr<RoutineTask>> tasks_;
    std::vector<std::shared_ptr<RoutineTask>> readyQueue_;
};

}  // namespace engine
