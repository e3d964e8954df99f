// Component calls arrive in the engine's order, and destruction waits for the end of the frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "support/recorder.h"

using engine::Engine;
using engine::Node;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr float kNoStep = 0.0001f;  // too short for a fixed step

struct Destroyer : engine::Component {
    Node* target = nullptr;
    void Update() override {
        if (target) GetEngine().Destroy(target);
        target = nullptr;
    }
};

struct Spawner : engine::Component {
    std::vector<std::string>* log;
    bool done = false;
    explicit Spawner(std::vector<std::string>* l) : log(l) {}
    void Update() override {
        if (done) return;
        done = true;
        GetEngine().CreateNode("Late")->AddComponent<Recorder>(log, "late");
    }
};

TEST(Components, OneFrameRunsStartFixedUpdateLateInOrderAcrossComponents) {
    std::vector<std::string> log;  // outlives the engine, which logs its last calls
    Engine e;
    e.CreateNode("A")->AddComponent<Recorder>(&log, "a");
    e.CreateNode("B")->AddComponent<Recorder>(&log, "b");
    EXPECT_THAT(log, ElementsAre("a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"));
    log.clear();

    e.Frame(0.01f);  // exactly one fixed step
    EXPECT_THAT(log, ElementsAre("a:Start", "b:Start", "a:FixedUpdate", "b:FixedUpdate", "a:Update", "b:Update",
                                 "a:LateUpdate", "b:LateUpdate"));
}

TEST(Components, DisabledAndInactiveGetNoFrameCalls) {
    std::vector<std::string> log;  // outlives the engine, which logs its last calls
    Engine e;
    Node* parent = e.CreateNode("Parent");
    Node* child = e.CreateNode("Child", parent);
    parent->SetActive(false);
    auto* rec = child->AddComponent<Recorder>(&log, "c");
    EXPECT_THAT(log, ElementsAre("c:Awake"));  // no OnEnable under an inactive parent
    EXPECT_FALSE(child->ActiveInHierarchy());
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("c:Awake"));

    log.clear();
    parent->SetActive(true);
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("c:OnEnable", "c:Start", "c:Update", "c:LateUpdate"));

    log.clear();
    rec->SetEnabled(false);
    e.Frame(kNoStep);
    rec->SetEnabled(true);
    EXPECT_THAT(log, ElementsAre("c:OnDisable", "c:OnEnable"));
}

TEST(Components, AComponentAddedDuringUpdateStartsNextFrame) {
    std::vector<std::string> log;  // outlives the engine, which logs its last calls
    Engine e;
    e.CreateNode("S")->AddComponent<Spawner>(&log);
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("late:Awake", "late:OnEnable"));
    log.clear();
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("late:Start", "late:Update", "late:LateUpdate"));
}

// Sets its target's active flag in its Update, before the components that come after it.
struct Switcher : engine::Component {
    Node* target = nullptr;
    bool on = true;
    void Update() override {
        if (target) target->SetActive(on);
    }
};

TEST(Components, OneSwitchedOnOrOffDuringAPassIsTreatedAsAtOnce) {
    std::vector<std::string> log;  // outlives the engine, which logs its last calls
    Engine e;
    auto* sw = e.CreateNode("Switch")->AddComponent<Switcher>();
    e.CreateNode("B")->AddComponent<Recorder>(&log, "b");
    Node* c = e.CreateNode("C");
    c->AddComponent<Recorder>(&log, "c");
    e.Frame(kNoStep);
    sw->target = c;

    // Off from the switch's Update on: no Update, no LateUpdate this frame.
    sw->on = false;
    log.clear();
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("c:OnDisable", "b:Update", "b:LateUpdate"));

    // A new component makes the engine list its passes again while C is off; switched back on by
    // the switch, C still gets this frame's Update, in its own place.
    e.CreateNode("D")->AddComponent<Recorder>(&log, "d");
    e.Frame(kNoStep);
    sw->on = true;
    log.clear();
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("c:OnEnable", "b:Update", "c:Update", "d:Update", "b:LateUpdate", "c:LateUpdate",
                                 "d:LateUpdate"));

    // On and off in turn every frame, as the mirror's camera is: calls only in the frames it is on.
    for (int frame = 0; frame < 6; ++frame) {
        sw->on = frame % 2 == 1;  // on already: off first
        log.clear();
        e.Frame(kNoStep);
        if (sw->on)
            EXPECT_THAT(log, ElementsAre("c:OnEnable", "b:Update", "c:Update", "d:Update", "b:LateUpdate",
                                         "c:LateUpdate", "d:LateUpdate"))
                << frame;
        else
            EXPECT_THAT(log, ElementsAre("c:OnDisable", "b:Update", "d:Update", "b:LateUpdate", "d:LateUpdate"))
                << frame;
    }
}

TEST(Components, DestroyIsDeferredToTheEndOfTheFrameAndTakesTheSubtree) {
    std::vector<std::string> log;  // outlives the engine, which logs its last calls
    Engine e;
    auto* killer = e.CreateNode("Killer")->AddComponent<Destroyer>();
    Node* root = e.CreateNode("Root");
    Node* kid = e.CreateNode("Kid", root);
    root->AddComponent<Recorder>(&log, "root");
    kid->AddComponent<Recorder>(&log, "kid");
    e.Frame(kNoStep);
    log.clear();

    engine::Weak<Node> weakRoot = root, weakKid = kid;
    killer->target = root;
    e.Frame(kNoStep);
    // The killer runs first; the doomed nodes get no further frame calls, then go parents first.
    EXPECT_THAT(log, ElementsAre("root:OnDisable", "root:OnDestroy", "kid:OnDisable", "kid:OnDestroy"));
    EXPECT_FALSE(weakRoot);
    EXPECT_FALSE(weakKid);
    EXPECT_EQ(e.Find("Kid"), nullptr);
    EXPECT_EQ(e.ComponentCount(), 1u);
}

TEST(Components, ANodeDestroyedOutsideAFrameIsStillThereUntilTheFrameEnds) {
    std::vector<std::string> log;  // outlives the engine, which logs its last calls
    Engine e;
    Node* n = e.CreateNode("N");
    n->AddComponent<Recorder>(&log, "n");
    e.Destroy(n);
    EXPECT_TRUE(n->Destroying());
    EXPECT_EQ(e.Find("N"), n);  // still findable, only marked
    e.Destroy(n);               // a second call changes nothing
    log.clear();
    e.Frame(kNoStep);
    EXPECT_THAT(log, ElementsAre("n:OnDisable", "n:OnDestroy"));
    EXPECT_EQ(e.Find("N"), nullptr);
}

TEST(Components, ReparentingIntoADoomedParentDoomsTheNode) {
    Engine e;
    Node* a = e.CreateNode("A");
    Node* b = e.CreateNode("B");
    e.Destroy(a);
    b->SetParent(a);
    e.Frame(kNoStep);
    EXPECT_EQ(e.Find("B"), nullptr);
}

TEST(Components, TheEngineDestroysEverythingWhenItGoes) {
    std::vector<std::string> log;
    {
        Engine e;
        e.CreateNode("A")->AddComponent<Recorder>(&log, "a");
        log.clear();
    }
    EXPECT_THAT(log, ElementsAre("a:OnDisable", "a:OnDestroy"));
}

}  // namespace

namespace {

struct Counter : engine::Service {
    static inline int alive = 0;
    explicit Counter(Engine&) { ++alive; }
    ~Counter() override { --alive; }
};

TEST(Services, MadeOnceOnFirstUseAndGoneWithTheEngine) {
    {
        Engine e;
        EXPECT_EQ(e.Find<Counter>(), nullptr);
        Counter& a = e.Get<Counter>();
        EXPECT_EQ(&e.Get<Counter>(), &a);
        EXPECT_EQ(Counter::alive, 1);
    }
    EXPECT_EQ(Counter::alive, 0);
}

}  // namespace
