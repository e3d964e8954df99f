// The player's car's controls: pedals and steering from buttons, keys, the gamepad and the tilt; the
// on-screen buttons and steering zone driven by real touches through the UI; releasing everything on
// a pause.
#include "vehicle/car_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "common/game_settings.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"
#include "ui/steer_zone.h"
#include "ui/touch_button.h"

namespace {

using engine::Key;
using engine::TouchPhase;
using engine::Vec2;
using engine::Vec3;

// CarInput and GameSettings keep their state in statics, which outlive a test and its engine, so
// both are reset before and after each test. Tests that go through the UI use the screen in Hud as
// well.
class CarInputTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // ReleaseAll lets go of held controls but leaves one-shot requests standing, so those are
    // cleared by hand here, along with the tilt's calibrated zero.
    static void Reset() {
        CarInput::ReleaseAll();
        CarInput::ResetRequested = CarInput::CameraRequested = CarInput::LightsRequested = false;
        CarInput::gyroZero = 0;
        GameSettings::ResetFields();
    }
    // Reports the key down and runs one frame so that the input takes it in. The key stays down on
    // return: a test that needs it up must call ReportUp and run another frame.
    void Hold(Key k) {
        e.input.ReportDown(k);
        e.Frame(1.0f / 60);
    }
    engine::Engine e;
};

struct PedalCase {
    const char* name;
    bool gas, brake;
    Key key;  // Key::Count: none
    float throttle;
};

// Each source counts as plus or minus 1, and the sum is clamped to that range. Both pedals plus W
// give 1 - 1 + 1 = 1; gas plus the up key gives 2, cut to 1.
TEST_F(CarInputTest, ThrottleAddsPedalButtonsToTheKeysAndClamps) {
    const PedalCase cases[] = {
        {"nothing", false, false, Key::Count, 0},
        {"gas", true, false, Key::Count, 1},
        {"brake", false, true, Key::Count, -1},
        {"gas and brake together", true, true, Key::Count, 0},
        {"both plus the up key", true, true, Key::W, 1},
        {"gas plus the up key, clamped", true, false, Key::Up, 1},
        {"gas against the down key", true, false, Key::S, 0},
        {"brake plus the down key, clamped", false, true, Key::Down, -1},
    };
    for (const PedalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, so that a key reported down in the previous one is not still
        // held. The pedal flags are static and survive the engine, hence the ReleaseAll at the end
        // of the loop.
        engine::Engine fresh;
        CarInput::Gas = c.gas;
        CarInput::Brake = c.brake;
        if (c.key != Key::Count) fresh.input.ReportDown(c.key);
        fresh.Frame(1.0f / 60);
        EXPECT_FLOAT_EQ(CarInput::Throttle(), c.throttle);
        CarInput::ReleaseAll();
    }
}

// The sources add up before the clamp. With the right key held, the wheel's -0.4 leaves 0.6, and
// the right button lifts the sum to 1.6, which reads as 1. With key and button let go, wheel and
// pad make -0.4 - 0.3 = -0.7.
TEST_F(CarInputTest, SteeringSumsKeysButtonsWheelAndPadThenClamps) {
    CarInput::Left = true;
    Hold(Key::Right);
    EXPECT_FLOAT_EQ(CarInput::Steer(), 0) << "full left button plus full right key";
    CarInput::Left = false;
    EXPECT_FLOAT_EQ(CarInput::Steer(), 1);
    CarInput::WheelSteer = -0.4f;
    EXPECT_FLOAT_EQ(CarInput::Steer(), 0.6f);
    CarInput::Right = true;
    EXPECT_FLOAT_EQ(CarInput::Steer(), 1) << "clamped";
    e.input.ReportUp(Key::Right);
    CarInput::Right = false;
    e.input.ReportPadConnected(true);
    e.input.ReportPadSteer(-0.3f);
    e.Frame(1.0f / 60);
    EXPECT_NEAR(CarInput::Steer(), -0.7f, 1e-6f);
    // NaN compares false with both limits, so a plain clamp could let it through to the car. The
    // pad still gives -0.3 here, so the expected 0 means that the whole sum is dropped, not just
    // the broken part.
    CarInput::WheelSteer = std::nanf("");
    EXPECT_EQ(CarInput::Steer(), 0) << "a broken value steers nothing";
}

// Each source has to work alone, so the previous one is let go before the next is tried. The
// on-screen flag is read directly and needs no frame; keys and pad actions are reported first and
// count after one.
TEST_F(CarInputTest, HandbrakeAndLookBackFromKeysButtonsAndPad) {
    EXPECT_FALSE(CarInput::HandbrakeHeld());
    Hold(Key::Space);
    EXPECT_TRUE(CarInput::HandbrakeHeld());
    e.input.ReportUp(Key::Space);
    e.Frame(1.0f / 60);
    EXPECT_FALSE(CarInput::HandbrakeHeld());
    CarInput::Handbrake = true;
    EXPECT_TRUE(CarInput::HandbrakeHeld());
    CarInput::Handbrake = false;
    e.input.ReportPadAction(engine::PadAction::Handbrake, true);
    e.input.ReportPadAction(engine::PadAction::LookBack, true);
    e.Frame(1.0f / 60);
    EXPECT_TRUE(CarInput::HandbrakeHeld());
    EXPECT_TRUE(CarInput::LookBackHeld());
    e.input.ReportPadAction(engine::PadAction::LookBack, false);
    e.Frame(1.0f / 60);
    EXPECT_FALSE(CarInput::LookBackHeld());
    Hold(Key::B);
    EXPECT_TRUE(CarInput::LookBackHeld());
}

TEST_F(CarInputTest, PadButtonsBecomeOneShotRequests) {
    CarInput::CalibrateGyro();  // a race start installs the pad's polling
    e.input.ReportPadAction(engine::PadAction::Reset, true);
    e.Frame(1.0f / 60);
    EXPECT_TRUE(CarInput::ResetRequested);
    EXPECT_FALSE(CarInput::CameraRequested);
    CarInput::ResetRequested = false;  // consumed
    // The pad's button is still reported down, so this second frame shows that a request comes
    // from the press and not from the held state. Otherwise one press would reset the car again
    // and again.
    e.Frame(1.0f / 60);
    EXPECT_FALSE(CarInput::ResetRequested) << "held is not pressed again";
    e.input.ReportPadAction(engine::PadAction::Camera, true);
    e.Frame(1.0f / 60);
    EXPECT_TRUE(CarInput::CameraRequested);
    // A request made just before a pause has not been consumed yet, so letting go of the held
    // controls must not lose it.
    CarInput::ReleaseAll();
    EXPECT_TRUE(CarInput::CameraRequested) << "releasing leaves requests alone";
}

struct TiltCase {
    const char* name;
    float beyondZero;  // the reading minus the calibrated zero
    bool invert;
    float steer;
};

// The expected values fit three times the offset from the calibrated zero, clamped: 0.2 gives 0.6,
// and 0.34 gives 1.02, cut to 1. The dead zone only cuts off small offsets and is not subtracted
// from larger ones; without it 0.029 would steer by 0.087.
TEST_F(CarInputTest, TiltSteersBeyondADeadZoneInTiltModeOnly) {
    const TiltCase cases[] = {
        {"inside the dead zone", 0.029f, false, 0}, {"inside it the other way", -0.02f, false, 0},
        {"0.2 beyond", 0.2f, false, 0.6f},          {"0.2 beyond, inverted", 0.2f, true, -0.6f},
        {"full lock at 0.34", 0.34f, false, 1},     {"full lock the other way", -0.5f, false, -1},
    };
    e.input.ReportSensors(true, false);
    // Landscape with the left edge down: the reading is the accelerometer's y.
    const float zero = 0.1f;
    for (const TiltCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings::ControlMode = 2;
        // The inverted case leaves this set, so it is put back before the next calibration. The
        // frame that follows has to come before CalibrateGyro, which takes the current reading as
        // its zero.
        GameSettings::TiltInvert = false;
        e.input.ReportAcceleration({-0.98f, zero, -0.1f});
        e.Frame(1.0f / 60);
        CarInput::CalibrateGyro();
        EXPECT_NEAR(CarInput::gyroZero, zero, 1e-6f);
        GameSettings::TiltInvert = c.invert;
        e.input.ReportAcceleration({-0.98f, zero + c.beyondZero, -0.1f});
        e.Frame(1.0f / 60);
        EXPECT_NEAR(CarInput::Steer(), c.steer, 1e-5f);
        GameSettings::ControlMode = 0;
        EXPECT_FLOAT_EQ(CarInput::Steer(), 0) << "not in tilt mode";
    }
}

// The reading is y while x is negative and -y while x is positive, so both poses give 0.3. Without
// the change of sign, turning the device round would swap left and right.
TEST_F(CarInputTest, TiltReadsTheSameSideDownAlikeInBothLandscapes) {
    e.input.ReportSensors(true, false);
    e.input.ReportAcceleration({-0.9f, 0.3f, 0});
    e.Frame(1.0f / 60);
    const float one = CarInput::GyroRaw();
    e.input.ReportAcceleration({0.9f, -0.3f, 0});  // turned round: x and y flip
    e.Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(CarInput::GyroRaw(), one);
    EXPECT_FLOAT_EQ(one, 0.3f);
    // With a gyroscope the fused gravity is read, not the shaky accelerometer.
    e.input.ReportSensors(true, true);
    e.input.ReportGravity({-0.95f, -0.2f, 0});
    // The accelerometer disagrees with gravity on purpose, 0.7 against -0.2, so the result shows
    // which of the two was read.
    e.input.ReportAcceleration({-0.5f, 0.7f, 0});
    e.Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(CarInput::GyroRaw(), -0.2f);
}

// --- Through the UI ----------------------------------------------------------------------------

struct Hud {
    // Declared first, so the screen is up before the constructor's body builds the canvas and goes
    // last. The pointers below own nothing.
    ui_test::Screen s;
    TouchButton* gas = nullptr;
    engine::Image* gasImage = nullptr;
    SteerZone* zone = nullptr;
    engine::Image* wheel = nullptr;
    // Screen points for the fingers; the zone's is the middle of its 980 by 760 area.
    Vec2 gasAt{1700, 200}, zoneAt{490, 380};

    Hud() {
        engine::Node* root = &UiKit::NewCanvas("HudCanvas", 10)->GetNode();
        gasImage =
            UiKit::Img(root, "Gas", {1, 0}, {-120, 100}, {200, 200}, {1, 1, 1, 0.4f}, UiKit::Rounded(), true);
        gas = gasImage->GetNode().AddComponent<TouchButton>();
        gas->kind = TouchButton::Kind::Gas;
        engine::Image* area =
            UiKit::Img(root, "SteerZone", {0, 0}, {0, 0}, {980, 760}, {1, 1, 1, 0.08f}, nullptr, true);
        zone = area->GetNode().AddComponent<SteerZone>();
        wheel = UiKit::Img(&area->GetNode(), "Wheel", {0, 0}, {250, 250}, {360, 360}, {1, 1, 1, 0.55f},
                           UiKit::Wheel());
        engine::UiRect::Of(&wheel->GetNode())->pivot = Vec2(0.5f);  // centred at (250, 250), turning there
        s.Frame();
    }
};

// Only a touch that begins on the button presses it. Once the finger has slid off, that touch is
// spent, even if it comes back, until a new one begins.
TEST_F(CarInputTest, TheGasButtonHoldsWhileTouchedAndLetsGoWhenTheFingerSlidesOff) {
    Hud h;
    h.s.Finger(1, TouchPhase::Began, h.gasAt);
    EXPECT_TRUE(CarInput::Gas);
    EXPECT_FLOAT_EQ(h.gasImage->color.a, 0.6f) << "brighter while held";
    h.s.Finger(1, TouchPhase::Moved, h.gasAt + Vec2(30, 20));
    EXPECT_TRUE(CarInput::Gas) << "still on the button";
    // The button is 200 wide, so 400 to the left is outside it from any starting point.
    h.s.Finger(1, TouchPhase::Moved, h.gasAt + Vec2(-400, 0));
    EXPECT_FALSE(CarInput::Gas) << "slid off";
    EXPECT_FLOAT_EQ(h.gasImage->color.a, 0.4f);
    h.s.Finger(1, TouchPhase::Moved, h.gasAt);
    EXPECT_FALSE(CarInput::Gas) << "sliding back on is not a press";
    h.s.Finger(1, TouchPhase::Ended, h.gasAt);
    EXPECT_FALSE(CarInput::Gas);
}

TEST_F(CarInputTest, PausingReleasesAHeldButtonUntilItIsTouchedAgain) {
    Hud h;
    h.s.Finger(1, TouchPhase::Began, h.gasAt);
    ASSERT_TRUE(CarInput::Gas);
    CarInput::ReleaseAll();  // the game pauses
    // The finger rests on the button all this time, so a button that set its flag anew in every
    // frame would be caught here.
    h.s.Frame(30);
    h.s.Finger(1, TouchPhase::Moved, h.gasAt + Vec2(5, 5));  // resumed, the finger never lifted
    EXPECT_FALSE(CarInput::Gas);
    EXPECT_FLOAT_EQ(CarInput::Throttle(), 0);
    h.s.Finger(1, TouchPhase::Ended, h.gasAt);
    h.s.Finger(2, TouchPhase::Began, h.gasAt);
    EXPECT_TRUE(CarInput::Gas) << "a new touch presses again";
    // Hiding the controls lets go too.
    h.gasImage->GetNode().SetActive(false);
    EXPECT_FALSE(CarInput::Gas);
}

TEST_F(CarInputTest, OneShotButtonsRequestOnPressAndInvisibleOnesKeepTheirColour) {
    Hud h;
    int paused = 0;
    h.gas->kind = TouchButton::Kind::Reset;
    h.s.Finger(1, TouchPhase::Began, h.gasAt);
    EXPECT_TRUE(CarInput::ResetRequested);
    CarInput::ResetRequested = false;
    h.s.Finger(1, TouchPhase::Ended, h.gasAt);
    EXPECT_FALSE(CarInput::ResetRequested) << "only on press";
    h.gas->kind = TouchButton::Kind::Pause;
    h.gas->onPressed = [&paused] { ++paused; };
    h.s.Finger(2, TouchPhase::Began, h.gasAt);
    h.s.Finger(2, TouchPhase::Ended, h.gasAt);
    EXPECT_EQ(paused, 1);
    // Controls faded out entirely stay out when touched.
    h.gas->kind = TouchButton::Kind::Gas;
    h.gasImage->color = {1, 1, 1, 0.01f};
    // The colour was changed from outside, so the button has to take it as its new resting colour
    // before the touch. The press still counts, but the alpha must not rise as it does from 0.4 to
    // 0.6 on a visible button.
    h.gas->RefreshBaseColor();
    h.s.Finger(3, TouchPhase::Began, h.gasAt);
    EXPECT_TRUE(CarInput::Gas);
    EXPECT_FLOAT_EQ(h.gasImage->color.a, 0.01f);
}

TEST_F(CarInputTest, TheSteeringZoneSteersByDragOrByTurningTheWheel) {
    Hud h;
    struct Drag {
        float dx, steer;
    };
    // Steering is the sideways drag over 220: 110 gives 0.5, and 400 gives 1.82, cut to 1. The 40
    // pixels upwards must not matter.
    for (Drag d : {Drag{110, 0.5f}, Drag{-220, -1}, Drag{400, 1}}) {
        SCOPED_TRACE(d.dx);
        h.s.Finger(1, TouchPhase::Began, h.zoneAt);
        h.s.Finger(1, TouchPhase::Moved, h.zoneAt + Vec2(d.dx, 40));
        EXPECT_NEAR(CarInput::WheelSteer, d.steer, 1e-4f) << "a 220-pixel drag is full lock";
        h.s.Finger(1, TouchPhase::Ended, h.zoneAt + Vec2(d.dx, 40));
        EXPECT_EQ(CarInput::WheelSteer, 0) << "let go: centred";
    }
    // Angular: a finger on the wheel's rim turned 50 degrees clockwise about its centre.
    h.zone->angular = true;
    h.zone->wheel = h.wheel;
    const Vec2 centre = h.s.CentreOf(&h.wheel->GetNode());
    auto onRim = [&](float deg) {
        return centre + Vec2(std::cos(deg * 0.0174533f), std::sin(deg * 0.0174533f)) * 150.0f;
    };
    // The turn adds up over the moves: 25 and 25 degrees make 50, and 0.5 of lock, so 100 degrees
    // is full lock. Rotation counts counter-clockwise, so 50 clockwise reads as 360 - 50 = 310.
    h.s.Finger(2, TouchPhase::Began, onRim(90));
    h.s.Finger(2, TouchPhase::Moved, onRim(65));
    h.s.Finger(2, TouchPhase::Moved, onRim(40));
    EXPECT_NEAR(CarInput::WheelSteer, 0.5f, 1e-3f);
    EXPECT_NEAR(engine::UiRect::Of(&h.wheel->GetNode())->Rotation(), 310, 0.01f)
        << "turned 50 degrees clockwise";
    h.s.Finger(2, TouchPhase::Moved, onRim(-60));
    EXPECT_NEAR(CarInput::WheelSteer, 1, 1e-4f) << "150 degrees: beyond full lock";
    h.s.Finger(2, TouchPhase::Ended, onRim(-60));
    // Across the left, where atan2 jumps from 180 to -180: 20 degrees counter-clockwise.
    h.s.Finger(3, TouchPhase::Began, onRim(170));
    // The raw difference is -340 degrees and has to be wrapped to +20. Unwrapped, it would count
    // as a long clockwise turn and throw the wheel to full right lock.
    h.s.Finger(3, TouchPhase::Moved, onRim(-170));
    EXPECT_NEAR(CarInput::WheelSteer, -0.2f, 1e-3f);
    // Finger 3 is still down, so the zone must centre the steering and the drawn wheel without an
    // Ended.
    h.zone->GetNode().SetActive(false);
    EXPECT_EQ(CarInput::WheelSteer, 0) << "disabled: released";
    // An upright wheel may read 0 or 360; fmod folds the full turn to 0.
    EXPECT_NEAR(std::fmod(engine::UiRect::Of(&h.wheel->GetNode())->Rotation(), 360.0f), 0, 0.01f);
}

}  // namespace
