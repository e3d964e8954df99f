// Routines resume after their wait and die with the node they belong to.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

using engine::Engine;
using engine::NextFrame;
using engine::Node;
using engine::Routine;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

// The wait comes before the increment, so starting the routine counts nothing: with frames = 3 the
// counter reads 0 after the start and 1, 2, 3 after the next three frames.
Routine CountFrames(int* counter, int frames) {
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame();
        ++*counter;
    }
}

Routine Child(std::vector<int>* trace) {
    trace->push_back(1);
    co_await NextFrame();
    trace->push_back(2);
}

// The numbers record order: 0 and 1 are pushed on the way down to Child's wait, which suspends
// both routines, and 2 and 3 once it ends.
Routine Parent(std::vector<int>* trace) {
    trace->push_back(0);
    co_await Child(trace);
    trace->push_back(3);
}

Routine Immediate(int* v) {
    *v = 1;
    co_return;
}

Routine AwaitsImmediate(int* v) {
    co_await Immediate(v);
    *v += 1;  // runs at once: the child never waited
}

// As a local of a coroutine that loops for ever, its destructor can run only when the coroutine's
// frame is destroyed, which makes that moment visible from outside.
struct Flag {
    bool* destroyed;
    ~Flag() { *destroyed = true; }
};

Routine Forever(bool* destroyed, int* resumed) {
    Flag f{destroyed};
    for (;;) {
        co_await NextFrame();
        ++*resumed;
    }
}

// One routine per level from depth down to 0, where the last one waits on go. Each adds 1 to
// finished after its child ends, so Chain(3000) gives 3001.
Routine Chain(int depth, bool* go, int* finished) {
    if (depth == 0)
        co_await WaitUntil([go] { return *go; });
    else
        co_await Chain(depth - 1, go, finished);
    ++*finished;
}

TEST(Routines, RunToTheirFirstWaitAtOnceThenOneStepPerFrame) {
    Engine e;
    Node* n = e.CreateNode("N");
    int count = 0;
    auto ref = n->StartRoutine(CountFrames(&count, 3));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ref.Running());
    for (int expected = 1; expected <= 3; ++expected) {
        e.Frame(0.016f);
        EXPECT_EQ(count, expected);
    }
    EXPECT_FALSE(ref.Running());
}

TEST(Routines, WaitSecondsCountsRealTimeEvenWhenGameTimeStands) {
    Engine e;
    e.time.timeScale = 0;
    bool done = false;
    // The lambda takes pointers as parameters instead of capturing: parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, a temporary that is gone before
    // the first resume.
    e.CreateNode("N")->StartRoutine([](bool* d) -> Routine {
        co_await WaitSeconds(1.0);
        *d = true;
    }(&done));
    int frames = 0;
    while (!done && frames < 1000) {
        e.Frame(0.1f);
        ++frames;
    }
    EXPECT_TRUE(done);
    // Ten frames of 0.1 s make up the 1.0 s wait; a wait on scaled time would still be pending
    // when the loop gives up at 1000 frames.
    EXPECT_EQ(frames, 10);
}

TEST(Routines, WaitUntilResumesOnTheFirstFrameTheConditionHolds) {
    Engine e;
    bool gate = false, passed = false;
    e.CreateNode("N")->StartRoutine([](bool* g, bool* p) -> Routine {
        co_await WaitUntil([g] { return *g; });
        *p = true;
    }(&gate, &passed));
    e.Frame(0.016f);
    EXPECT_FALSE(passed);
    gate = true;
    e.Frame(0.016f);
    EXPECT_TRUE(passed);
}

TEST(Routines, AwaitingARoutineRunsItAndGoesOnWhenItEnds) {
    Engine e;
    std::vector<int> trace;
    e.CreateNode("N")->StartRoutine(Parent(&trace));
    EXPECT_EQ(trace, (std::vector<int>{0, 1}));
    e.Frame(0.016f);
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 2, 3}));  // the parent goes on in the same frame

    int v = 0;
    e.CreateNode("M")->StartRoutine(AwaitsImmediate(&v));
    EXPECT_EQ(v, 2);
}

TEST(Routines, DieWithTheirNodeAtTheEndOfTheFrame) {
    Engine e;
    Node* n = e.CreateNode("N");
    bool destroyed = false;
    int resumed = 0;
    auto ref = n->StartRoutine(Forever(&destroyed, &resumed));
    e.Frame(0.016f);
    EXPECT_EQ(resumed, 1);
    e.Destroy(n);
    e.Frame(0.016f);
    EXPECT_EQ(resumed, 1);  // a doomed node's routine is not resumed
    EXPECT_TRUE(destroyed); // and its frame is freed
    // The handle outlives the routine it refers to, so it must still answer once that routine's
    // frame is gone.
    EXPECT_FALSE(ref.Running());
    EXPECT_EQ(e.Routines().Count(), 0u);
}

TEST(Routines, StopEndsARoutineAndTheRoutineItAwaits) {
    Engine e;
    std::vector<int> trace;
    auto ref = e.CreateNode("N")->StartRoutine(Parent(&trace));
    // The routine actually waiting here is Child, yet the stop goes through the parent's handle.
    // Neither 2 nor 3 may appear afterwards, and both must leave the scheduler's count.
    ref.Stop();
    e.Frame(0.016f);
    EXPECT_EQ(trace, (std::vector<int>{0, 1}));
    EXPECT_EQ(e.Routines().Count(), 0u);
}

TEST(Routines, ARoutineOnADoomedNodeDoesNotStart) {
    Engine e;
    Node* n = e.CreateNode("N");
    e.Destroy(n);
    int count = 0;
    auto ref = n->StartRoutine(CountFrames(&count, 1));
    EXPECT_FALSE(ref.Running());
}

TEST(Routines, ALongChainThatEndsAtOnceDoesNotRecurse) {
    // Completion walks back up the chain from the scheduler's queue, not through nested resumes.
    Engine e;
    bool go = false;
    int finished = 0;
    constexpr int Depth = 3000;
    e.CreateNode("N")->StartRoutine(Chain(Depth, &go, &finished));
    e.Frame(0.016f);
    // A frame with go still false shows that the whole chain really is suspended before it is
    // released.
    EXPECT_EQ(finished, 0);
    go = true;
    e.Frame(0.016f);
    EXPECT_EQ(finished, Depth + 1);
}

TEST(Routines, AwaitingASceneLoadResumesWhenItIsDone) {
    Engine e;
    e.RegisterScene("Two", [](engine::Scene& s) { s.CreateNode("Thing"); });
    bool loaded = false;
    e.CreateNode("N")->StartRoutine([](Engine* eng, bool* l) -> Routine {
        co_await eng->LoadSceneAdditive("Two");
        *l = eng->FindScene("Two") != nullptr;
    }(&e, &loaded));
    // loaded turns true only if the scene can be found by name once the wait ends, so this checks
    // the resume and the finished load together.
    EXPECT_TRUE(e.RunUntil([&] { return loaded; }, 10));
}

}  // namespace
