// The chase camera and the rear mirror headless: the five views and their stored choice, the bonnet
// view's fallback, the follow view's place and field of view, look-back, the helicopter circle's
// start, the jump replay's slow motion, and when the mirror shows and draws.
#include "vehicle/follow_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "common/jump_replay.h"
#include "common/net_link.h"
#include "tests/race/race_test_support.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/rear_mirror.h"

using car_test::Scene;
using engine::Vec3;

namespace {

constexpr float kRadToDeg = 57.29577951f;

// What the jump tracker answers the camera in these tests.
bool flying = false;
// Sets the answer and installs the hook in one call. The hook reads the variable each time it is
// asked, so a later Flying(false) lands the car without installing anything new. The hook outlives
// a single test, which is why TearDown has to clear it.
void Flying(bool on) {
    flying = on;
    JumpFlight::inFlight = [] { return flying; };
}

// A scene with a tagged main camera that carries the follow camera under test. Tests put a car on
// the ground with Car(), then advance the camera through Frames(), which calls Place() directly
// and leaves the engine, the physics and the car standing. Tests of keys, requests or the mirror
// run whole engine steps through the scene instead.
class FollowCameraTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(); }
    void TearDown() override {
        // Comes before the hook is cleared, because Flying() also installs it: the other way round
        // would leave the hook set for the next test.
        Flying(false);
        JumpFlight::inFlight = nullptr;
        NetLink::active = nullptr;
    }
    void Make() {
        camNode = s.e.CreateNode("Main Camera");
        camNode->SetTag("MainCamera");
        cam = camNode->AddComponent<engine::Camera>();
        follow = camNode->AddComponent<FollowCamera>();
    }
    // The car's heading in plan (landing from its respawn height may turn it a little).
    static Vec3 Heading(const CarController* c) {
        // Pitch is dropped before normalising, so a car leaning on its springs still gives a unit
        // vector in plan. A car pointing straight up would have no heading here and must not be
        // passed in.
        Vec3 f = c->GetNode().Forward();
        return glm::normalize(Vec3(f.x, 0, f.z));
    }
    // The settling second runs first and the car is assigned afterwards. Tests that compare places
    // read the car's position after this call, once it has stopped dropping from its respawn
    // height.
    CarController* Car(Vec3 at = {0, 0, 0}, float yaw = 0) {
        CarController* c = s.Car(CarController::Mode::Player, "Dakar", at, yaw);
        s.Seconds(1);  // settled on its wheels
        follow->car = c;
        return c;
    }
    // Frames of the camera alone at 60 a second, the car standing where it is.
    void Frames(int n, float dt = 1.0f / 60) {
        // Both time steps get the same value, so the frames keep their full length even while the
        // jump replay has lowered timeScale. That is what lets the replay tests work out their
        // blends from the frame count alone.
        for (int i = 0; i < n; ++i) follow->Place(dt, dt);
    }

    // Declared before the pointers below, which do not own what they point to: node, camera and
    // follow camera live in this scene's engine and go with it.
    Scene s;
    engine::Node* camNode = nullptr;
    engine::Camera* cam = nullptr;
    FollowCamera* follow = nullptr;
};

TEST_F(FollowCameraTest, FiveStepsReturnToTheFirstViewAndEachIsStored) {
    EXPECT_EQ(follow->mode, 0);
    EXPECT_FLOAT_EQ(cam->nearClip, 0.1f);
    // Starts at 1 because the camera is already in view 0; the fifth step wraps from 4 back to 0.
    // The preference is read with a default of -1, so a view that was not stored cannot pass for
    // view 0.
    const int stored[] = {1, 2, 3, 4, 0};
    for (int want : stored) {
        follow->NextMode();
        EXPECT_EQ(follow->mode, want);
        EXPECT_EQ(s.e.prefs.GetInt("CamMode", -1), want);
    }
    EXPECT_EQ(FollowCamera::Modes[3].name, "KAPUT");
    EXPECT_TRUE(FollowCamera::Modes[3].rigid);
}

TEST_F(FollowCameraTest, AStoredViewIsReadBackAndClampedIntoTheFive) {
    struct Case {
        int stored, mode;
    };
    for (Case c : {Case{2, 2}, Case{4, 4}, Case{9, 4}, Case{-3, 0}}) {
        // Stored before the component is added, since the view is expected in mode as soon as
        // AddComponent returns, with no frame in between. Out of range values go to the nearest
        // end: 9 gives 4 and -3 gives 0.
        s.e.prefs.SetInt("CamMode", c.stored);
        engine::Node* n = s.e.CreateNode("Other");
        n->AddComponent<engine::Camera>();
        EXPECT_EQ(n->AddComponent<FollowCamera>()->mode, c.mode) << c.stored;
    }
}

TEST_F(FollowCameraTest, TheCKeyAndTheCameraButtonBothStepTheView) {
    // Down and up are both reported before the step, so a tap shorter than a frame must still
    // count as one press.
    s.e.input.ReportDown(engine::Key::C);
    s.e.input.ReportUp(engine::Key::C);
    s.Steps(1);
    EXPECT_EQ(follow->mode, 1);
    CarInput::CameraRequested = true;
    s.Steps(1);
    EXPECT_EQ(follow->mode, 2);
    EXPECT_FALSE(CarInput::CameraRequested) << "the request is used up";
    // Three more steps with nothing new pressed: neither the key nor the button may go on stepping
    // the view.
    s.Steps(3);
    EXPECT_EQ(follow->mode, 2);
}

TEST_F(FollowCameraTest, WithoutACarTheCameraStaysPut) {
    camNode->SetPosition({5, 6, 7});
    Frames(30);
    EXPECT_EQ(camNode->Position(), Vec3(5, 6, 7));
}

TEST_F(FollowCameraTest, TheNearViewSettlesBehindAndAboveTheCarLookingAhead) {
    CarController* c = Car({0, 0, 0}, 90);  // facing +x
    // Ten seconds of frames, long enough for the smoothed place, aim and field of view to come to
    // rest within the tolerances below.
    Frames(600);
    const FollowCamera::Mode& m = FollowCamera::Modes[0];
    Vec3 carPos = c->GetNode().Position();
    Vec3 h = Heading(c);
    EXPECT_GT(h.x, 0.99f);
    Vec3 want = carPos - h * m.distance + Vec3(0, m.height, 0);
    EXPECT_LT(glm::length(camNode->Position() - want), 0.05f);
    Vec3 aim = glm::normalize(carPos + Vec3(0, m.lookUp, 0) + h * m.lookAhead - camNode->Position());
    // A dot product of 0.9999 allows an error of about 0.8 degrees.
    EXPECT_GT(glm::dot(camNode->Forward(), aim), 0.9999f);
    EXPECT_NEAR(cam->fieldOfView, m.fov, 0.05f) << "at rest";
}

TEST_F(FollowCameraTest, SnappingPutsTheCameraBehindTheCarAtOnceWhereverItWas) {
    // The camera still stands where the menu left it, off to the car's side.
    camNode->SetPosition({30, 2, 5});
    camNode->LookAt({0, 0, 40});
    CarController* c = Car({0, 0, 0}, 90);  // facing +x, the camera's heading still the world's +z
    // No Frames() call comes between this and the checks, so Snap() itself has to set both place
    // and aim, and take the heading from the car, not from the camera's old one.
    follow->Snap();
    const FollowCamera::Mode& m = FollowCamera::Modes[0];
    Vec3 carPos = c->GetNode().Position(), h = Heading(c);
    Vec3 want = carPos - h * m.distance + Vec3(0, m.height, 0);
    EXPECT_LT(glm::length(camNode->Position() - want), 0.05f);
    Vec3 aim = glm::normalize(carPos + Vec3(0, m.lookUp, 0) + h * m.lookAhead - camNode->Position());
    EXPECT_GT(glm::dot(camNode->Forward(), aim), 0.9999f);
    // And the next frame does not swing away from there.
    Frames(1);
    EXPECT_LT(glm::length(camNode->Position() - want), 0.05f);
}

TEST_F(FollowCameraTest, EveryFollowViewKeepsItsDistanceAndHeight) {
    CarController* c = Car();
    // View 0 has its own test and view 3 is the rigid one, which does not trail the car at a
    // distance, so both are left out.
    for (int mode : {1, 2, 4}) {
        follow->mode = mode;
        Frames(600);
        const FollowCamera::Mode& m = FollowCamera::Modes[size_t(mode)];
        Vec3 want = c->GetNode().Position() - Heading(c) * m.distance + Vec3(0, m.height, 0);
        EXPECT_LT(glm::length(camNode->Position() - want), 0.05f) << m.name;
        EXPECT_NEAR(cam->fieldOfView, m.fov, 0.05f) << m.name;
    }
}

TEST_F(FollowCameraTest, TheBonnetViewFallsBackToItsOwnPlaceOnACarWithoutBounds) {
    CarController* c = Car({3, 0, 4}, 30);
    follow->mode = 3;
    // Forces the fallback on a car that does have a body; the bounds are switched back on further
    // down to compare the two places.
    c->body.hasBounds = false;
    // One frame is enough for the place, because the rigid view does not ease towards it. The aim
    // is checked only after 300 more.
    Frames(1);
    Vec3 local = c->GetNode().InverseTransformPoint(camNode->Position());
    EXPECT_LT(glm::length(local - Vec3(0, 1.6f, 1.1f)), 1e-3f);
    Frames(300);
    // Looking along the car, 3 degrees down.
    Vec3 f = c->GetNode().InverseTransformDirection(camNode->Forward());
    EXPECT_NEAR(std::asin(-f.y) * kRadToDeg, 3, 0.05f);
    EXPECT_NEAR(f.x, 0, 1e-3f);
    // The field of view grows with speed from 72, reaching 88 at 125 km/h; the car is almost still
    // here, so the result lies close to 72.
    EXPECT_NEAR(cam->fieldOfView, 72 + 16 * c->SpeedKmh() / 125, 0.01f);

    c->body.hasBounds = true;  // with its body's bounds: just ahead of the front, at half height
    Frames(1);
    local = c->GetNode().InverseTransformPoint(camNode->Position());
    EXPECT_LT(glm::length(local - c->HoodOffset({0, 1.6f, 1.1f})), 1e-3f);
    EXPECT_GT(local.z, c->ModelBounds().max.z);
}

TEST_F(FollowCameraTest, SpeedAndBoostWidenTheView) {
    CarController* c = Car();
    c->inputEnabled = true;
    // 130 km/h leaves 5 km/h to lose in the one step that follows and still be above the 125 km/h
    // where the widening is complete.
    c->Body()->SetVelocity({0, 0, 130 / 3.6f});
    s.Steps(1);  // the car reads its speed
    ASSERT_GT(c->SpeedKmh(), 125);
    Frames(600, 1.0f / 60);
    EXPECT_NEAR(cam->fieldOfView, 68, 0.05f) << "fovFast from 125 km/h";
    c->boostTimer = 5;
    Frames(600);
    EXPECT_NEAR(follow->boostFov, 1, 1e-4f);
    EXPECT_NEAR(cam->fieldOfView, 68 + 14, 0.05f);
    c->boostTimer = 0;
    Frames(30);  // the boost fades at 1.5 a second
    // Half a second at 1.5 a second takes 0.75 off the full boost, leaving 0.25.
    EXPECT_NEAR(follow->boostFov, 1 - 1.5f * 30 / 60, 1e-3f);
}

TEST_F(FollowCameraTest, LookingBackPutsTheCameraBehindTheCarFacingBackwards) {
    CarController* c = Car();
    Frames(120);
    CarInput::LookBack = true;
    Frames(300);
    CarInput::LookBack = false;
    Vec3 want = c->GetNode().TransformPoint(c->RearOffset() + Vec3(0, 0.6f, 0));
    EXPECT_LT(glm::length(camNode->Position() - want), 0.01f);
    // The small downward part tilts the view by about 3.4 degrees, since atan(0.06) is 3.43.
    Vec3 back = glm::normalize(-c->GetNode().Forward() + Vec3(0, -0.06f, 0));
    EXPECT_GT(glm::dot(camNode->Forward(), back), 0.9999f);
    EXPECT_NEAR(cam->fieldOfView, 66, 0.01f);
}

TEST_F(FollowCameraTest, TheHelicopterStartsFromTheCamerasCompassAngleAndCircles) {
    CarController* c = Car();
    Frames(600);  // settled behind the car: compass angle 180
    Vec3 carPos = c->GetNode().Position();
    Vec3 before = camNode->Position() - carPos;
    follow->heli = true;
    Frames(1);
    ASSERT_TRUE(follow->heliStarted);
    float start = std::atan2(before.x, before.z) * kRadToDeg;
    // The circle turns at 15 degrees a second, so the first frame has already added 0.25 to the
    // starting angle.
    EXPECT_NEAR(follow->heliAngle, start + 15.0f / 60, 1e-3f);
    Vec3 after = camNode->Position() - carPos;
    float angleNow = std::atan2(after.x, after.z) * kRadToDeg;
    // The start lies near 180 degrees, where atan2 jumps to -180. Going from 179.9 to -179.9 is a
    // turn of 0.2, not -359.8, and the remainder brings it back to that.
    EXPECT_NEAR(std::remainder(angleNow - start, 360.0f), 0, 1.0f) << "no cut at the finish";

    Frames(60 * 40);
    // The angle is not wrapped at 360: after 40 seconds and one frame it stands 600.25 degrees
    // past the start.
    EXPECT_NEAR(follow->heliAngle, start + 15 * (40 + 1.0f / 60), 0.1f);
    Vec3 rel = camNode->Position() - carPos;
    float r = std::hypot(rel.x, rel.z);
    EXPECT_GT(r, 14);
    EXPECT_LT(r, 34);
    EXPECT_GT(rel.y, 10);
    EXPECT_NEAR(cam->fieldOfView, 50, 0.05f);
    EXPECT_GT(glm::dot(camNode->Forward(), glm::normalize(carPos + Vec3(0, 1.2f, 0) - camNode->Position())),
              0.98f);

    follow->heli = false;
    Frames(1);
    // The flag is cleared by the next Place(), not by switching heli off, so a frame has to pass
    // first.
    EXPECT_FALSE(follow->heliStarted);
}

TEST_F(FollowCameraTest, TheJumpReplaySlowsTheGameAndGivesTheTimeBack) {
    Car();
    Flying(true);
    Frames(10);
    EXPECT_NEAR(follow->cineBlend, 0.5f, 1e-4f);  // 3 a second of real time
    // The blend is eased by b * b * (3 - 2b), which at 0.5 gives 0.5 again, so the clock runs at
    // 0.665. At full blend it runs at 0.33.
    EXPECT_NEAR(s.e.time.timeScale, 1 - 0.67f * 0.5f, 1e-4f);
    EXPECT_TRUE(follow->slowed);
    Frames(30);
    EXPECT_NEAR(s.e.time.timeScale, 0.33f, 1e-4f);
    Flying(false);
    Frames(30);
    EXPECT_NEAR(follow->cineBlend, 0.25f, 1e-4f);  // 1.5 a second back
    // At a blend of 0.25 the easing gives 0.0625 * 2.5 = 0.156, so the clock is already back to
    // about 0.895.
    EXPECT_NEAR(s.e.time.timeScale, 1 - 0.67f * 0.25f * 0.25f * (3 - 0.5f), 1e-4f);
    // Ten frames would take off exactly the 0.25 that is left; the eleventh keeps rounding from
    // leaving a trace.
    Frames(11);
    EXPECT_FLOAT_EQ(follow->cineBlend, 0);
    EXPECT_FLOAT_EQ(s.e.time.timeScale, 1);
    EXPECT_FALSE(follow->slowed);
}

TEST_F(FollowCameraTest, TheJumpReplayNeverTouchesAPausedClockOrALanRace) {
    Car();
    s.e.time.timeScale = 0;
    Flying(true);
    Frames(20);
    EXPECT_FLOAT_EQ(s.e.time.timeScale, 0);
    Flying(false);
    // A full second covers the whole fade of two thirds of a second, so the end of the replay must
    // not write 1 over the pause either.
    Frames(60);
    EXPECT_FLOAT_EQ(s.e.time.timeScale, 0);

    s.e.time.timeScale = 1;
    NetLink::active = [] { return true; };
    Flying(true);
    Frames(20);
    EXPECT_FLOAT_EQ(s.e.time.timeScale, 1);
    EXPECT_GT(follow->cineBlend, 0.9f) << "the view still widens";
}

TEST_F(FollowCameraTest, AJumpThatEndsUnderTheHelicopterOrTheLookBackGivesTheTimeBack) {
    Car();
    for (bool heli : {true, false}) {
        Flying(true);
        // Twenty frames at 3 a second bring the blend to 1 and the clock to 0.33, so there is
        // slowed time to give back.
        Frames(20);
        ASSERT_LT(s.e.time.timeScale, 0.5f);
        // The finish line crossed in the air, or the look-back held on landing.
        follow->heli = heli;
        if (!heli) CarInput::LookBack = true;
        Frames(10);
        Flying(false);
        Frames(60);
        EXPECT_FLOAT_EQ(s.e.time.timeScale, 1) << (heli ? "helicopter" : "look-back");
        EXPECT_FALSE(follow->slowed);
        // Both switches are reset so that the second round starts from the plain follow view.
        follow->heli = false;
        CarInput::LookBack = false;
    }
}

TEST_F(FollowCameraTest, TheCameraNeverDipsBelowAMetreAboveTheGround) {
    CarController* c = Car();
    follow->mode = 0;
    // Nose down into a hole: the goal lies under the ground.
    c->GetNode().SetPosition(c->GetNode().Position() + Vec3(0, -4.3f, 0));
    // The camera starts under the ground as well, so it has to be lifted out and not merely kept
    // from sinking.
    camNode->SetPosition(c->GetNode().Position() + Vec3(0, -1, -6));
    Frames(60);
    EXPECT_GE(camNode->Position().y, 1 - 1e-4f);
}

// The mirror, on a car of its own without the game flow.
class MirrorTest : public FollowCameraTest {
  protected:
    // The mirror keeps a plain pointer to the test's HUD, which TearDown takes away again. The
    // step made here counts towards the every second frame rhythm.
    RearMirror* Mirror(CarController* c) {
        RearMirror* m = RearMirror::Create(c, &hud);
        s.Steps(1);  // started
        return m;
    }
    // The scene (in the base) outlives this HUD: mirrors still there let go of it first.
    void TearDown() override {
        std::vector<RearMirror*> mirrors;
        s.e.FindComponents(mirrors, true);
        for (RearMirror* m : mirrors)
            if (m->hud == &hud) m->hud = nullptr;
        FollowCameraTest::TearDown();
    }
    race_test::RecordingHud hud;
};

TEST_F(MirrorTest, ItDrawsEverySecondFrameFromBehindTheCarLookingBack) {
    CarController* c = Car();
    RearMirror* m = Mirror(c);
    ASSERT_NE(m->rt, nullptr);
    EXPECT_EQ(m->rt->Width(), 384);
    EXPECT_EQ(m->rt->Height(), 122);
    EXPECT_EQ(m->rt->name, "RearMirror");
    ASSERT_NE(m->cam, nullptr);
    EXPECT_FLOAT_EQ(m->cam->fieldOfView, 58);
    EXPECT_FLOAT_EQ(m->cam->farClip, 220);
    EXPECT_FLOAT_EQ(m->cam->depth, -5);
    EXPECT_FALSE(m->cam->allowMsaa);
    EXPECT_EQ(m->cam->targetTexture, m->rt);

    std::vector<bool> drawn;
    for (int i = 0; i < 6; ++i) {
        s.Steps(1);
        drawn.push_back(m->Drawing());
        EXPECT_TRUE(hud.mirrorOn);
    }
    // Showing and drawing are separate: the HUD keeps the mirror on in each of these frames, while
    // the picture is renewed in half of them. One more step in Mirror() would swap the pattern.
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true, false, true}));
    Vec3 local = c->GetNode().InverseTransformPoint(m->GetNode().Position());
    EXPECT_LT(glm::length(local - c->RearOffset()), 0.05f);
    EXPECT_LT(glm::dot(m->GetNode().Forward(), c->GetNode().Forward()), -0.999f);
}

TEST_F(MirrorTest, WithTheSettingOffItIsNeverShownAndNeverDraws) {
    // Set before the mirror exists, so its very first frame already finds it off.
    GameSettings::Mirror = false;
    RearMirror* m = Mirror(Car());
    for (int i = 0; i < 8; ++i) {
        s.Steps(1);
        EXPECT_FALSE(hud.mirrorOn);
        EXPECT_FALSE(m->Drawing());
    }
    // The HUD is told the state again in each frame even when nothing changes: eight steps here
    // and the one in Mirror() make at least nine calls.
    EXPECT_GT(hud.mirrorCalls, 8);
}

TEST_F(MirrorTest, LookingBackOrPausingHidesIt) {
    RearMirror* m = Mirror(Car());
    CarInput::LookBack = true;
    s.Steps(2);
    EXPECT_FALSE(hud.mirrorOn);
    EXPECT_FALSE(m->Drawing());
    CarInput::LookBack = false;
    // A stopped clock is what counts as a pause. The mirror must go on updating under it, or it
    // could not tell the HUD to hide.
    s.e.time.timeScale = 0;
    s.Steps(2);
    EXPECT_FALSE(hud.mirrorOn);
    s.e.time.timeScale = 1;
    s.Steps(2);
    EXPECT_TRUE(hud.mirrorOn);
}

TEST_F(MirrorTest, GoingAwayTellsTheHudAndLetsTheTextureGo) {
    RearMirror* m = Mirror(Car());
    s.Steps(2);
    // A weak pointer does not keep the texture alive, so it expires only when the last owner has
    // let go. The mirror must not be used through m once its node is destroyed.
    std::weak_ptr<engine::RenderTexture> rt = m->rt;
    ASSERT_TRUE(hud.mirrorOn);
    s.e.Destroy(&m->GetNode());
    s.Steps(1);
    EXPECT_FALSE(hud.mirrorOn);
    EXPECT_TRUE(rt.expired());
}

}  // namespace
