// Stage scenes load and unload additively by name over several frames; persistent nodes survive.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

using engine::Engine;
using engine::Scene;

namespace {

// A scene built in three steps, one a frame.
engine::SceneBuilder ThreeSteps(int* builds) {
    // The outer lambda runs once per load and counts it; each step function it returns owns its
    // own counter, so a second load starts again at Part0. builds is held by pointer and must
    // outlive the registration.
    return [builds] {
        ++*builds;
        return engine::SceneStep([step = 0](Scene& s) mutable {
            s.CreateNode("Part" + std::to_string(step));
            // Returns 1/3, 2/3 and then 1, which ends the build; the float divisor keeps the
            // division from truncating to 0.
            return ++step / 3.0f;
        });
    };
}

TEST(Scenes, LoadReportsProgressOverSeveralFramesThenBecomesLoaded) {
    Engine e;
    int builds = 0;
    e.RegisterScene("Stage_test", ThreeSteps(&builds));
    ASSERT_TRUE(e.CanLoadScene("Stage_test"));
    EXPECT_FALSE(e.CanLoadScene("Stage_none"));

    engine::SceneOp op = e.LoadSceneAdditive("Stage_test");
    std::vector<float> progress;
    while (!op.Done() && progress.size() < 10) {
        e.Frame(0.016f);
        progress.push_back(op.Progress());
    }
    // Three frames build and a fourth completes the load. The builder's own fraction fills the
    // first nine tenths, so 1/3 reads as 0.3, 2/3 as 0.6 and a finished build as 0.9; 1 is left
    // for a loaded scene.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_NEAR(progress[0], 0.3f, 1e-5f);
    EXPECT_NEAR(progress[1], 0.6f, 1e-5f);
    EXPECT_NEAR(progress[2], 0.9f, 1e-5f);
    EXPECT_EQ(progress[3], 1.0f);
    EXPECT_FALSE(op.Failed());

    Scene* s = e.FindScene("Stage_test");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->RootCount(), 3u);
    EXPECT_EQ(e.Find("Part2")->GetScene(), s);
    EXPECT_TRUE(e.SetActiveScene(s));
    EXPECT_EQ(e.CreateNode("New")->GetScene(), s);
}

TEST(Scenes, UnloadDestroysTheSceneButNotPersistentNodes) {
    Engine e;
    int builds = 0;
    e.RegisterScene("Stage_test", ThreeSteps(&builds));
    engine::SceneOp op = e.LoadSceneAdditive("Stage_test");
    e.RunUntil([&] { return op.Done(); }, 10);
    Scene* s = e.FindScene("Stage_test");
    e.SetActiveScene(s);
    // The stage scene is active, so Keeper is created inside it and would go with it but for
    // MakePersistent. Child hangs under Part0 and must go down with its parent.
    engine::Node* keeper = e.CreateNode("Keeper");
    e.MakePersistent(keeper);
    e.CreateNode("Child", e.Find("Part0"));

    engine::SceneOp un = e.UnloadScene(s);
    EXPECT_TRUE(e.RunUntil([&] { return un.Done(); }, 10));
    EXPECT_EQ(e.FindScene("Stage_test"), nullptr);
    EXPECT_EQ(e.Find("Part0"), nullptr);
    EXPECT_EQ(e.Find("Child"), nullptr);
    EXPECT_EQ(e.Find("Keeper"), keeper);
    // Unloading the active scene hands that role back to the start scene, so later nodes still
    // have a scene to go to.
    EXPECT_EQ(e.ActiveScene(), &e.StartScene());

    // Loading again builds afresh.
    op = e.LoadSceneAdditive("Stage_test");
    e.RunUntil([&] { return op.Done(); }, 10);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(e.Find("Part1"), nullptr);
}

TEST(Scenes, UnknownNamesAndTheStartSceneFailAtOnce) {
    Engine e;
    engine::SceneOp op = e.LoadSceneAdditive("Stage_missing");
    EXPECT_TRUE(op.Done());
    EXPECT_TRUE(op.Failed());
    EXPECT_TRUE(e.UnloadScene(&e.StartScene()).Failed());
    EXPECT_TRUE(e.UnloadScene(nullptr).Failed());
}

TEST(Scenes, ABuilderThatGivesUpFailsTheLoadAndLeavesNothing) {
    Engine e;
    e.RegisterScene("Stage_bad", [] {
        return engine::SceneStep([step = 0](Scene& s) mutable {
            s.CreateNode("Half");
            // The first step reports 0.5 and the second a negative value, which means failure. By
            // then two nodes named Half exist, and neither may be left behind.
            return ++step < 2 ? 0.5f : -1.0f;
        });
    });
    engine::SceneOp op = e.LoadSceneAdditive("Stage_bad");
    EXPECT_TRUE(e.RunUntil([&] { return op.Done(); }, 10));
    EXPECT_TRUE(op.Failed());
    EXPECT_EQ(e.FindScene("Stage_bad"), nullptr);
    EXPECT_EQ(e.Find("Half"), nullptr);
    EXPECT_EQ(e.SceneCount(), 2u);
}

TEST(Scenes, ASceneSourceAnswersForNamesWithoutABuilder) {
    Engine e;
    // A source answers a name it doesn't know with a null builder, which is how CanLoadScene comes
    // to say no. The builder it gives for Stage_file finishes in a single step by returning 1 at
    // once.
    e.AddSceneSource([](std::string_view name) -> engine::SceneBuilder {
        if (name != "Stage_file") return nullptr;
        return [] { return engine::SceneStep([](Scene& s) { s.CreateNode("FromFile"); return 1.0f; }); };
    });
    EXPECT_TRUE(e.CanLoadScene("Stage_file"));
    EXPECT_FALSE(e.CanLoadScene("Stage_other"));
    engine::SceneOp op = e.LoadSceneAdditive("Stage_file");
    e.RunUntil([&] { return op.Done(); }, 10);
    EXPECT_NE(e.Find("FromFile"), nullptr);
}

}  // namespace
