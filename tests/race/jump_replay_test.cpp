// The jump tracker headless: a launch that never flies, the bounce after a landing, a second zone while
// flying, a car that goes, and the slow motion it drives through the chase camera, in game and real time.
#include <gtest/gtest.h>

#include "common/jump_replay.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "race/jump_replay.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/follow_camera.h"

using car_test::Scene;

namespace {

class JumpReplayTest : public ::testing::Test {
  protected:
    void TearDown() override { JumpReplay::Clear(); }
    CarController* Car() {
        CarController* c = s.Car(CarController::Mode::Player);
        s.Seconds(1);
        return c;
    }
    Scene s;
    engine::Node* zoneA = s.e.CreateNode("ZoneA");
    engine::Node* zoneB = s.e.CreateNode("ZoneB");
};

TEST_F(JumpReplayTest, ALaunchThatNeverFliesEndsAfterFiveSecondsOfGameTimeLongerInRealTime) {
    engine::Node* camNode = s.e.CreateNode("Main Camera");
    camNode->SetTag("MainCamera");
    auto* cam = camNode->AddComponent<engine::Camera>();
    auto* follow = camNode->AddComponent<FollowCamera>();
    CarController* c = Car();
    follow->car = c;
    s.e.time.fastClock = 1.0f / 30;
    double game0 = s.e.time.gameTime, real0 = s.e.time.realTime;
    JumpReplay::Launch(c, zoneA, nullptr);
    EXPECT_TRUE(JumpFlight::InFlight());
    EXPECT_EQ(cam->cullingMask & (1u << JumpReplay::GhostLayer), 0u) << "the ghost layer is never drawn";
    float slowest = 1;
    while (JumpFlight::InFlight() && s.e.time.realTime - real0 < 60) {
        s.e.Frame(0);
        slowest = std::min(slowest, s.e.time.timeScale);
    }
    EXPECT_NEAR(s.e.time.gameTime - game0, JumpReplay::MaxSeconds, 0.05);
    EXPECT_GT(s.e.time.realTime - real0, 10) << "the slow motion stretched the five seconds";
    EXPECT_NEAR(slowest, 0.33f, 0.01f);
    for (int i = 0; i < 60; ++i) s.e.Frame(0);
    EXPECT_FLOAT_EQ(s.e.time.timeScale, 1) << "and gave the time back";
}

TEST_F(JumpReplayTest, ABounceKeepsTheJumpInFlightUntilTheCarHasBeenDownForAThirdOfASecondInOneGo) {
    CarController* c = Car();
    JumpReplay::Launch(c, zoneA, nullptr);
    JumpReplay* r = JumpReplay::I.Get();
    ASSERT_NE(r, nullptr);
    struct Beat {
        float air, seconds;
        bool flying;
    } beats[] = {
        {0, 0.5f, true},     // still on the take-off: not yet a jump, so landing does not count
        {0.6f, 0.1f, true},  // in the air
        {0, 0.2f, true},     // down
        {0.1f, 0.1f, true},  // the bounce
        {0, 0.3f, true},     // down again, 0.3 s in one go
        {0, 0.1f, false},    // and over 0.35 s
    };
    for (const Beat& b : beats) {
        c->air.airTime = b.air;
        for (float t = 0; t < b.seconds - 1e-4f; t += 0.01f) r->Tick(0.01f);
        EXPECT_EQ(JumpReplay::InFlight(), b.flying) << "air " << b.air << " for " << b.seconds;
    }
    EXPECT_TRUE(r->wasAir);
}

TEST_F(JumpReplayTest, ASecondZoneWhileFlyingDoesNotRestartTheTiming) {
    CarController* c = Car();
    JumpReplay::Launch(c, zoneA, nullptr);
    JumpReplay* r = JumpReplay::I.Get();
    double start = r->flyStart;
    s.Seconds(3);
    c->air.airTime = 0.3f;
    JumpReplay::Launch(c, zoneB, nullptr);
    EXPECT_EQ(JumpReplay::I.Get(), r);
    EXPECT_EQ(r->zone.Get(), zoneA);
    EXPECT_DOUBLE_EQ(r->flyStart, start);
    s.Seconds(2.1f);  // the car stands on the ground all along; 5 s after the first launch
    EXPECT_FALSE(JumpReplay::InFlight());

    // Idle again: the next launch is a new jump.
    JumpReplay::Launch(c, zoneB, nullptr);
    EXPECT_TRUE(JumpReplay::InFlight());
    EXPECT_EQ(r->zone.Get(), zoneB);
}

TEST_F(JumpReplayTest, AJumpWhoseCarIsGoneEndsAndClearTakesTheTrackerAway) {
    CarController* c = Car();
    JumpReplay::Launch(c, zoneA, nullptr);
    s.e.Destroy(&c->GetNode());
    s.e.Frame(0.01f);
    s.e.Frame(0.01f);
    EXPECT_FALSE(JumpReplay::InFlight());
    ASSERT_NE(s.e.Find("JumpReplay"), nullptr);
    JumpReplay::Clear();
    s.e.Frame(0.01f);
    EXPECT_EQ(s.e.Find("JumpReplay"), nullptr);
    EXPECT_EQ(JumpReplay::I.Get(), nullptr);
    JumpReplay::Launch(nullptr, zoneA, nullptr);
    EXPECT_EQ(JumpReplay::I.Get(), nullptr) << "no car, no jump";
}

}  // namespace
