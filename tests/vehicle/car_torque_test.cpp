// The pedal and the wheels: braking before driving off the other way, reversing, the speed cap and
// the boost above it, the handbrake, the assists and the steering lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/vehicle/car_scene.h"

using car_test::Forward;
using car_test::Scene;
using Mode = CarController::Mode;

namespace {

// A Dakar standing on flat ground, settled, ready to drive.
CarController* Ready(Scene& s, const char* id = "Dakar") {
    // AI mode takes its pedal and steering from aiThrottle and aiSteer, so a test can set exact
    // values without going through the keys.
    CarController* c = s.Car(Mode::AI, id);
    c->inputEnabled = true;
    // The car needs time to settle on its springs; wheels still in the air would give it no drive
    // or braking.
    s.Steps(100);
    return c;
}

// Each case sets a pedal and a speed, runs one step and reads the torques that step chose. The
// speed decides what a negative pedal means: at 5 m/s forward it brakes with 3500, while at -5 m/s
// it drives backward with -0.6 * 769.23 = -461.5.
TEST(CarTorque, EachPedalCaseGivesItsMotorAndBrake) {
    struct Case {
        const char* what;
        bool enabled;
        float pedal;
        float forwardSpeed;  // m/s along the car
        bool motorForward, motorBackward;
        float brake;  // in brake torques; -1: the engine-braking 120 N·m
    };
    // The two rolling-back cases bracket a threshold: at -3 m/s gas also brakes, at -0.5 m/s it
    // does not. The last case is just past the reverse limit, as 12.6 * 3.6 = 45.36 km/h.
    const Case cases[] = {
        {"input off holds the car", false, 1, 0, false, false, 1},
        {"gas while standing", true, 1, 0, true, false, 0},
        {"gas while rolling back brakes and drives", true, 1, -3, true, false, 1},
        {"gas while creeping back just drives", true, 1, -0.5f, true, false, 0},
        {"no pedal is engine braking", true, 0, 5, false, false, -1},
        {"brake while moving forward", true, -1, 5, false, false, 1},
        {"brake while standing reverses", true, -1, 0, false, true, 0},
        {"brake while rolling back reverses", true, -1, -5, false, true, 0},
        {"reverse stops at 45 km/h", true, -1, -12.6f, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        CarController* c = Ready(s);
        c->inputEnabled = k.enabled;
        c->aiThrottle = k.pedal;
        s.Steps(1);                                     // samples the pedal
        c->smoothThrottle = k.pedal > 0 ? 1.0f : 0.0f;  // the gas pedal's ramp is over
        // Set after the sampling step, so the step under test starts at exactly this speed and not
        // at one already changed by the pedal.
        c->Body()->SetVelocity(c->Body()->Forward() * k.forwardSpeed);
        s.Steps(1);
        float p = std::abs(k.pedal);
        if (k.motorForward)
            EXPECT_GT(c->MotorNow(), 0);
        else if (k.motorBackward)
            EXPECT_NEAR(c->MotorNow(), -0.6f * c->motorTorque, 1e-3f);
        else
            EXPECT_EQ(c->MotorNow(), 0);
        // Expected brake is the case's share times pedal travel times the car's brake torque; the
        // -1 marker stands for the fixed 120 of engine braking.
        float brake = k.brake < 0 ? 120 : k.brake * p * c->brakeTorque;
        if (!k.enabled) brake = c->brakeTorque;
        EXPECT_NEAR(c->BrakeNow(), brake, 1e-3f);
        // The flag starts above 250, so the 120 of engine braking does not count as braking while
        // a full 3500 does.
        EXPECT_EQ(c->braking, brake > 250);
        for (int i = 0; i < 4; ++i) {
            // Each wheel receives the whole value, not a quarter of it.
            EXPECT_FLOAT_EQ(c->Wheel(i)->motorTorque, c->MotorNow());
            EXPECT_FLOAT_EQ(c->Wheel(i)->brakeTorque, c->BrakeNow());
        }
    }
}

TEST(CarTorque, TheGasRampsUpOverASecondWhileBrakingActsAtOnce) {
    Scene s;
    CarController* c = Ready(s);
    c->aiThrottle = 1;
    s.Steps(1);
    float first = c->smoothThrottle;
    s.Steps(30);
    EXPECT_LT(first, 0.05f);
    // 0.48 over 30 steps is 0.016 a step, so a full ramp takes 63 steps. By the check below 71
    // have run, and the value must have stopped at 1.
    EXPECT_NEAR(c->smoothThrottle, first + 0.48f, 0.02f);
    s.Steps(40);
    EXPECT_FLOAT_EQ(c->smoothThrottle, 1.0f);
    c->aiThrottle = -1;
    // The ramp does not run back down: the throttle drops straight to 0, and the brake is at full
    // force because the car is still rolling forward.
    s.Steps(2);
    EXPECT_EQ(c->smoothThrottle, 0);
    EXPECT_NEAR(c->BrakeNow(), c->brakeTorque, 1e-3f);
}

TEST(CarTorque, BrakingFromStandstillReversesUpTo45KmH) {
    Scene s;
    CarController* c = Ready(s);
    c->aiThrottle = -1;
    float fastest = 0;
    for (int i = 0; i < 1500; ++i) {
        s.Steps(1);
        // Forward speed is negative in reverse, so it is negated and turned from m/s into km/h
        // before the maximum is taken.
        fastest = std::max(fastest, -Forward(*c) * 3.6f);
    }
    EXPECT_GT(fastest, 40);
    // The motor cuts out at 45 km/h, but the car may already have gained a little more by then, so
    // the bound is 47.
    EXPECT_LT(fastest, 47);
    EXPECT_EQ(c->Gear(), 0) << "no gearbox in reverse";
}

// The Dakar's cap is 118 km/h. Full gas may hover around it, a boost must carry the car clearly
// beyond it, and the end of the boost must not leave the motor driving above it.
TEST(CarTorque, FullGasHoldsTheCapAndABoostRaisesItBy30) {
    Scene s;
    CarController* c = Ready(s);
    c->aiThrottle = 1;
    float top = 0;
    for (int i = 0; i < 4000; ++i) {
        s.Steps(1);
        top = std::max(top, c->SpeedKmh());
    }
    EXPECT_GT(top, 112);
    EXPECT_LT(top, 121);
    // At the cap the motor stops.
    c->Body()->SetVelocity(c->Body()->Forward() * (119.0f / 3.6f));
    s.Steps(1);
    // 119 km/h is just over the cap of 118, so the motor gives nothing although the pedal is fully
    // down.
    EXPECT_EQ(c->MotorNow(), 0);
    // A boost lifts the cap for its two seconds.
    c->Collect(CarController::Kind::Boost, 1);
    s.Steps(1);
    EXPECT_GT(c->MotorNow(), 0);
    float boosted = 0;
    for (int i = 0; i < 200; ++i) {
        s.Steps(1);
        boosted = std::max(boosted, c->SpeedKmh());
    }
    EXPECT_GT(boosted, 125);
    EXPECT_LT(boosted, 200);
    EXPECT_FALSE(c->Boosting());
    // Afterwards the motor rests until the car is back under the old cap.
    s.Steps(1);
    // The car is still faster than 118 when the boost ends, so the ordinary cap holds the motor at
    // 0 again.
    EXPECT_EQ(c->MotorNow(), 0);
}

// Player mode is needed here because the handbrake is read from CarInput.
TEST(CarTorque, HandbrakeLoosensAndBrakesOnlyTheRear) {
    Scene s;
    CarController* c = s.Car(Mode::Player, "Dakar");
    c->inputEnabled = true;
    s.Steps(100);
    CarInput::Gas = true;
    CarInput::Handbrake = true;
    s.Steps(80);
    EXPECT_TRUE(c->handbrake);
    for (int i = 2; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c->Wheel(i)->Def().sidewaysFriction.stiffness, 0.55f);
        // 0.6 of the Dakar's 3500 is 2100 on each rear wheel, together with a side stiffness cut
        // from 1.5 to 0.55. Forward grip stays as it was.
        EXPECT_FLOAT_EQ(c->Wheel(i)->brakeTorque, 0.6f * c->brakeTorque);
        EXPECT_FLOAT_EQ(c->Wheel(i)->Def().forwardFriction.stiffness, c->gripForward);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(c->Wheel(i)->Def().sidewaysFriction.stiffness, c->gripSide);
        EXPECT_GT(c->Wheel(i)->motorTorque, 0) << "the fronts keep driving";
        EXPECT_EQ(c->Wheel(i)->brakeTorque, 0);
    }
    CarInput::Handbrake = false;
    s.Steps(2);
    for (int i = 2; i < 4; ++i) {
        // Releasing must restore the car's own side grip, or the rear would stay loose for the
        // rest of the drive.
        EXPECT_FLOAT_EQ(c->Wheel(i)->Def().sidewaysFriction.stiffness, c->gripSide);
        EXPECT_EQ(c->Wheel(i)->brakeTorque, 0);
    }
}

TEST(CarTorque, TheHandbrakeSwingsTheTailOutInATurn) {
    float yaw[2] = {};
    for (int hb = 0; hb < 2; ++hb) {
        Scene s;
        CarController* c = s.Car(Mode::Player, "Dakar");
        c->inputEnabled = true;
        s.Steps(100);
        c->Body()->SetVelocity(c->Body()->Forward() * 20.0f);
        CarInput::Right = true;
        CarInput::Handbrake = hb == 1;
        s.Seconds(1.0f);
        // Velocity is turned into the car's own axes, where x is the sideways part and z the
        // forward part. With x = 2 and z = 15 the slip angle is atan(2 / 15), about 0.13 radians.
        engine::Vec3 v = c->Body()->InverseTransformDirection(c->Body()->Velocity());
        yaw[hb] = std::atan2(std::abs(v.x), v.z);  // slip angle of the body
        // The keys are static and not part of the scene, so they are let go before the next pass.
        CarInput::ReleaseAll();
    }
    EXPECT_GT(yaw[1], yaw[0] + 0.05f);
}

TEST(CarSteering, TheLockNarrowsWithSpeed) {
    struct Case {
        float kmh;
        float lock;
    };
    // The lock falls in a straight line from 37.5 degrees at rest to 8 at 140 km/h: halfway, at
    // 70, it is (37.5 + 8) / 2 = 22.75.
    const Case cases[] = {{0, 37.5f}, {70, 22.75f}, {140, 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kmh);
        Scene s;
        CarController* c = Ready(s);
        c->aiSteer = 1;
        s.Steps(1);
        // Hold the speed still while the wheel turns in.
        for (int i = 0; i < 60; ++i) {
            // Turning costs speed, and a slower car gets a wider lock, so the speed is restored
            // before each step.
            c->Body()->SetVelocity(c->Body()->Forward() * (k.kmh / 3.6f));
            s.Steps(1);
        }
        EXPECT_NEAR(c->steerAngle, k.lock, 0.6f);
        EXPECT_FLOAT_EQ(c->Wheel(0)->steerAngle, c->steerAngle);
        EXPECT_FLOAT_EQ(c->Wheel(1)->steerAngle, c->steerAngle);
        EXPECT_EQ(c->Wheel(2)->steerAngle, 0);
    }
}

TEST(CarAssists, WithoutAssistsASteepSlopeIsClimbedOnWheelTorqueAlone) {
    // A 20 degree ramp: the assists push a car up it; without them the wheels alone climb slower.
    float reached[2] = {};
    for (int noAssist = 0; noAssist < 2; ++noAssist) {
        Scene s;
        engine::Node* ramp = s.e.CreateNode("Ramp");
        // The ramp is turned about its centre at height 0, so part of it lies below that level.
        // Its top surface crosses height 0 near z = 60 - 0.5 / sin(20°) = 58.5, which gives the
        // car a run-up of about 78 m from z = -20.
        ramp->SetPosition({0, 0, 60});
        ramp->SetEulerAngles({-20, 0, 0});
        ramp->AddComponent<engine::BoxCollider>(engine::Vec3(30, 1, 120));
        CarController* c = s.Car(Mode::AI, "Dakar", {0, 0, -20});
        // Set after the car is made, since creation takes this switch from the command line.
        CarController::NoAssist = noAssist == 1;
        c->inputEnabled = true;
        c->aiThrottle = 1;
        s.Seconds(8);
        reached[noAssist] = c->Body()->Position().y;
    }
    EXPECT_GT(reached[0], 8);
    // Height after the same 8 seconds is compared: the car without assists must end at least 1 m
    // lower.
    EXPECT_LT(reached[1], reached[0] - 1);
}

}  // namespace
