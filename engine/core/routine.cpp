/*
 * Runs coroutines as tasks, each with an optional owner node. An awaiter writes what its routine
 * waits for into the RoutineTask, and ResumePass later checks those records and resumes the ones
 * that are ready; only a newly started routine runs at once, up to its first wait. However a task
 * ends, by returning, throwing or being killed, it goes through Finish, which destroys the
 * coroutine frame, ends the routine it was awaiting and queues its waiter. The scheduler's list
 * keeps tasks alive between passes, while a RoutineRef only observes them.
 */
#include "engine/core/routine.h"

#include <cassert>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"

namespace engine {
namespace {
RoutineTask& TaskOf(Routine::Handle h) {
    assert(h.promise().task && "routines run only under the scheduler");
    return *h.promise().task;
}
}  // namespace

// Swallowing the error lets the coroutine reach its final suspend, so Resume finishes it like any
// other and its waiter carries on without learning of the failure.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error("ROUTINE|stopped by an error: {}", e.what());
    } catch (...) {
        Log::Error("ROUTINE|stopped by an unknown error");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = nullptr;
    }
    return *this;
}

// Only a routine that was never handed over still has its frame here; after Release the scheduler
// destroys it.
Routine::~Routine() {
    if (h_) h_.destroy();
}

Routine::Awaiter Routine::operator co_await() && noexcept { return Awaiter{Release(), nullptr}; }

bool Routine::Awaiter::await_suspend(Handle parent) {
    RoutineTask& pt = TaskOf(parent);
    task = Engine::Current().Routines().StartTask(child, pt.owner);
    if (task->done) return false;  // it ended without waiting: carry on at once
    pt.wait = WaitKind::Task;
    pt.child = task;
    task->waiter = pt.self;
    return true;
}

bool RoutineRef::Running() const {
    auto t = task_.lock();
    return t && !t->done;
}

void RoutineRef::Stop() {
    if (auto t = task_.lock(); t && !t->done) Engine::Current().Routines().Kill(*t);
}

bool RoutineRef::Awaiter::await_ready() const noexcept { return !task || task->done; }

bool RoutineRef::Awaiter::await_suspend(Routine::Handle h) {
    RoutineTask& pt = TaskOf(h);
    pt.wait = WaitKind::Task;
    pt.child = task;
    // Only the first waiter is recorded and gets queued by Finish. Further ones are found by
    // ResumePass, which sees that their child is done.
    if (task->waiter.expired()) task->waiter = pt.self;
    return true;
}

void NextFrame::await_suspend(Routine::Handle h) {
    RoutineTask& t = TaskOf(h);
    t.wait = WaitKind::Frame;
    t.sinceFrame = Engine::Current().time.frameCount;
}

void WaitSeconds::await_suspend(Routine::Handle h) {
    RoutineTask& t = TaskOf(h);
    const Engine& e = Engine::Current();
    t.wait = WaitKind::RealTime;
    t.sinceFrame = e.time.frameCount;
    t.until = e.time.realTime + seconds;
}

void WaitUntil::await_suspend(Routine::Handle h) {
    RoutineTask& t = TaskOf(h);
    t.wait = WaitKind::Condition;
    t.sinceFrame = Engine::Current().time.frameCount;
    t.condition = std::move(condition);
}

void SceneOp::Awaiter::await_suspend(Routine::Handle h) {
    RoutineTask& t = TaskOf(h);
    t.wait = WaitKind::SceneOp;
    t.op = op;
}

Scheduler::~Scheduler() { KillAll(); }

RoutineRef Scheduler::Start(Routine r, Node* owner) {
    // r still owns the frame on this path, so the routine is destroyed without having run.
    if (owner && owner->Destroying()) return {};
    Routine::Handle h = r.Release();
    if (!h) return {};
    return RoutineRef(StartTask(h, owner));
}

std::shared_ptr<RoutineTask> Scheduler::StartTask(Routine::Handle h, Node* owner) {
    auto t = std::make_shared<RoutineTask>();
    t->handle = h;
    t->owner = owner;
    t->self = t;
    // Must be set before the first resume, since every awaiter finds its task through the promise.
    h.promise().task = t.get();
    tasks_.push_back(t);
    Resume(t);
    return t;
}

void Scheduler::Resume(const std::shared_ptr<RoutineTask>& t) {
    // The old wait is cleared before resuming because the routine writes its next one during
    // resume(); clearing afterwards would wipe it.
    t->wait = WaitKind::None;
    t->child.reset();
    t->op.reset();
    t->condition = nullptr;
    t->running = true;
    t->handle.resume();
    t->running = false;
    if (t->done || t->handle.done()) Finish(*t);
}

bool Scheduler::Ready(const RoutineTask& t, uint64_t frame, double realTime) const {
    if (t.owner && t.owner->Destroying()) return false;
    switch (t.wait) {
        // The frame test makes even WaitSeconds(0) last until a later frame.
        case WaitKind::Frame: return frame > t.sinceFrame;
        case WaitKind::RealTime: return frame > t.sinceFrame && realTime >= t.until;
        case WaitKind::Condition: return frame > t.sinceFrame && t.condition && t.condition();
        case WaitKind::Task: return !t.child || t.child->done;
        case WaitKind::SceneOp: return !t.op || t.op->done;
        case WaitKind::None: return false;
    }
    return false;
}

void Scheduler::Finish(RoutineTask& t) {
    bool first = !t.done;
    t.done = true;
    // A routine that stops itself is still executing, so its frame cannot go yet; Resume calls
    // Finish again once control is back, and that second call only destroys the frame.
    if (!t.running && t.handle) {
        t.handle.destroy();
        t.handle = nullptr;
    }
    if (!first) return;
    if (t.child && !t.child->done) Kill(*t.child);  // an awaited routine is part of its waiter's work
    if (auto w = t.waiter.lock(); w && !w->done && w->wait == WaitKind::Task && w->child.get() == &t)
        readyQueue_.push_back(w);
}

void Scheduler::Kill(RoutineTask& t) {
    if (!t.done) Finish(t);
}

void Scheduler::ResumePass(uint64_t frame, double realTime) {
    // By index and with a copied pointer, because a resumed routine may start others and make
    // tasks_ reallocate.
    for (size_t i = 0; i < tasks_.size(); ++i) {
        std::shared_ptr<RoutineTask> t = tasks_[i];
        bool ready = false;
        try {
            ready = !t->done && Ready(*t, frame, realTime);
        } catch (const std::exception& e) {
            Log::Error("ROUTINE|wait condition failed: {}", e.what());
            Kill(*t);
        }
        if (ready) Resume(t);
    }
    // Routines whose awaited routine ended during this pass go on in the same frame.
    while (!readyQueue_.empty()) {
        std::shared_ptr<RoutineTask> w = std::move(readyQueue_.back());
        readyQueue_.pop_back();
        // The loop above may already have resumed or ended this waiter, so its current wait is
        // checked again.
        if (!w->done && Ready(*w, frame, realTime)) Resume(w);
    }
    std::erase_if(tasks_, [](const auto& t) { return t->done; });
}

void Scheduler::KillDying() {
    for (size_t i = 0; i < tasks_.size(); ++i) {
        RoutineTask& t = *tasks_[i];
        if (!t.done && t.owner && t.owner->Destroying()) Kill(t);
    }
    // Their owners are about to go: drop them now rather than keep stale owner pointers around.
    std::erase_if(tasks_, [](const auto& t) { return t->done; });
}

void Scheduler::KillAll() {
    // A task that is running now is only marked done here; its caller in Resume still holds it and
    // destroys the frame afterwards.
    for (size_t i = 0; i < tasks_.size(); ++i) Kill(*tasks_[i]);
    tasks_.clear();
    readyQueue_.clear();
}

}  // namespace engine
