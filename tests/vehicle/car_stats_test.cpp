// How a car is made: the catalogue stats and upgrades as physics values, the three kinds of car and
// what each is built with, pickups and water.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "progress/profile.h"
#include "tests/vehicle/car_scene.h"

using car_test::Scene;
using Mode = CarController::Mode;

namespace {

// The baseline that other cases in these tests scale from: a stage of grip 1 and an AI car, which
// gets no upgrades, so the numbers are the Dakar's own.
TEST(CarStats, DakarOnAPlainStageInPlainWeather) {
    Scene s;
    s.Ring();  // route grip 1
    CarController* c = s.Car(Mode::AI, "Dakar");
    // This fits torque in proportion to body mass: 1000 at 1300 kg, so the Dakar's 1000 kg gives
    // 1000 * 1000 / 1300 = 769.23.
    EXPECT_NEAR(c->motorTorque, 769.23f, 0.01f);
    EXPECT_FLOAT_EQ(c->brakeTorque, 3500);
    EXPECT_FLOAT_EQ(c->maxSteer, 37.5f);
    EXPECT_FLOAT_EQ(c->maxSpeedKmh, 118);
    EXPECT_FLOAT_EQ(c->gripForward, 2.0f);
    EXPECT_FLOAT_EQ(c->gripSide, 1.5f);
    EXPECT_FLOAT_EQ(c->damper, 9500);
    EXPECT_FLOAT_EQ(c->antiRoll, 6000);
    EXPECT_FLOAT_EQ(c->voice.enginePitchScale, 1.0f);
    // The wheels are built with those values.
    const engine::WheelDef& w = c->Wheel(2)->Def();
    // Read back from the wheel's own definition, because a stat that stayed in the controller's
    // fields would not change how the car rides.
    EXPECT_FLOAT_EQ(w.damper, 9500);
    EXPECT_FLOAT_EQ(w.forwardFriction.stiffness, 2.0f);
    EXPECT_FLOAT_EQ(w.sidewaysFriction.stiffness, 1.5f);
    EXPECT_FLOAT_EQ(w.spring, 50000);
    EXPECT_FLOAT_EQ(w.suspensionTravel, 0.35f);
    EXPECT_FLOAT_EQ(w.mass, 60);
    EXPECT_FLOAT_EQ(w.radius, 0.45f);
}

// Grip is the car's base value times stage grip times weather grip, with a floor under the stage
// and weather product. Snow on ice gives 0.2 * 0.55 = 0.11, which is raised to 0.15, so forward
// grip is 2.0 * 0.15 = 0.3. On a stage of 0.1 the floor drops to 0.1 and the result is 0.2.
TEST(CarStats, GripFollowsCarStageWeatherAndTheSoftGripSwitch) {
    struct Case {
        const char* id;
        float routeGrip;  // 0: no route
        float weatherGrip, weatherSide;
        // Soft grip starts from 1.2 forward and 1.3 sideways whatever the car and stage, but
        // weather still scales it: 1.2 * 0.8 = 0.96 and 1.3 * 0.7 = 0.91.
        bool soft;
        float forward, side;
    };
    const Case cases[] = {
        {"Dakar", 0, 1, 1, false, 2.0f, 1.5f},
        {"Dakar", 0.8f, 1, 1, false, 1.6f, 1.2f},
        {"Safari", 1, 1, 1, false, 2.12f, 1.59f},          // car grip 1.06
        {"Dakar", 0.5f, 0.8f, 0.7f, false, 0.8f, 0.525f},  // stage, then weather
        {"Dakar", 0.2f, 0.55f, 0.3f, false, 0.3f, 0.225f},  // snow on ice: no less than 0.15 of firm ground
        {"Dakar", 0.1f, 0.5f, 0.5f, false, 0.2f, 0.15f},    // nor less than a stage slipperier than that
        {"Safari", 0.5f, 0.8f, 0.7f, true, 0.96f, 0.91f},  // soft grip replaces car and stage
        {"Dakar", 0, 1, 1, true, 1.2f, 1.3f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " route " << k.routeGrip << " soft " << k.soft);
        Scene s;
        // A route grip of 0 builds no ring at all, which covers the case of a car made without a
        // route; the expected values match a stage of grip 1.
        if (k.routeGrip > 0) s.Ring()->grip = k.routeGrip;
        Weather::Grip = k.weatherGrip;
        Weather::GripSide = k.weatherSide;
        CarController* c = s.Car(Mode::AI, k.id);
        // Set after the car is made, because creating a car reads this switch from the command
        // line again and would overwrite it. The stats are then applied a second time so that the
        // switch takes effect.
        CarController::SoftGrip = k.soft;
        c->ApplyStats(Roster::Get(k.id), false);
        EXPECT_NEAR(c->gripForward, k.forward, 1e-4f);
        EXPECT_NEAR(c->gripSide, k.side, 1e-4f);
    }
}

// A slide on ice under a clear sky is damped like one in weather of the same grip on a firm stage:
// the ground's own grip counts, not only the weather's.
TEST(CarStats, AnIcyStageLetsACarSlideAsIcyWeatherDoes) {
    // Returns how much of a 6 m/s sideways slide is left after 0.3 seconds, in m/s along the car's
    // own right, so a slight turn of the body does not distort the reading.
    auto slideLeft = [](float stageGrip, float weatherSide) {
        Scene s;
        s.Straight()->grip = stageGrip;
        Weather::GripSide = weatherSide;
        CarController* c = s.Car(Mode::AI, "Dakar", {0, 0, 0});
        c->ApplyStats(Roster::Get("Dakar"), false);
        // Without this wait the car would still be dropping onto its springs, and the changing
        // wheel load would alter the side force being measured.
        s.Seconds(1);  // settled on its springs
        c->Body()->SetVelocity(c->Body()->Forward() * 20.0f + c->Body()->Right() * 6.0f);
        s.Seconds(0.3f);
        return glm::dot(c->Body()->Velocity(), c->Body()->Right());
    };
    // Side grip comes to 0.45 of firm ground in both icy runs. The stage also lowers forward grip
    // while the weather value set here is the sideways one, so the runs are close but not
    // identical, hence the 0.15 m/s margin.
    const float icyStage = slideLeft(0.45f, 1), icyWeather = slideLeft(1, 0.45f), firm = slideLeft(1, 1);
    EXPECT_NEAR(icyStage, icyWeather, 0.15f);
    EXPECT_GT(icyStage, firm + 0.5f) << "ice keeps more of the slide than firm ground";
}

// Upgrade levels are stored in the preferences under the car's id, so an AI Dakar could find the
// same entries as the player's; it must ignore them.
TEST(CarStats, UpgradesCountOnlyForThePlayersCar) {
    Scene s;
    // The levels have to be stored before the car is made, since creation applies the stats.
    s.e.prefs.SetInt(Profile::UpKey("Dakar", Profile::Engine), 5);
    s.e.prefs.SetInt(Profile::UpKey("Dakar", Profile::Suspension), 2);
    s.e.prefs.SetInt(Profile::UpKey("Dakar", Profile::Tires), 3);
    CarController* player = s.Car(Mode::Player, "Dakar");
    // Level 5 of the engine upgrade multiplies torque by 1.35 and lifts the top speed from 118 to
    // 138 km/h.
    EXPECT_NEAR(player->motorTorque, 769.23f * 1.35f, 0.02f);
    EXPECT_FLOAT_EQ(player->maxSpeedKmh, 138);
    EXPECT_FLOAT_EQ(player->damper, 9500 + 1400);
    EXPECT_FLOAT_EQ(player->antiRoll, 6000 + 1200);
    // Level 3 tires add 0.36 to the forward grip of 2.0 and 0.3 to the side grip of 1.5, so the
    // two directions do not grow by the same factor.
    EXPECT_NEAR(player->gripForward, 2.36f, 1e-5f);
    EXPECT_NEAR(player->gripSide, 1.8f, 1e-5f);

    CarController* ai = s.Car(Mode::AI, "Dakar", {10, 0, 0});
    EXPECT_FLOAT_EQ(ai->maxSpeedKmh, 118);
    EXPECT_FLOAT_EQ(ai->damper, 9500);
    // Applying twice starts from the defaults again.
    player->ApplyStats(Roster::Get("Dakar"), true);
    // If the second call built on the first one's result, the engine's 20 km/h would be added
    // again and this would read 158.
    EXPECT_FLOAT_EQ(player->maxSpeedKmh, 138);
}

TEST(CarStats, BadCatalogueValuesAreLoggedAndReplaced) {
    Scene s;
    // A copy, so spoiling its values leaves the roster's Dakar as it was for other tests.
    CarDef bad = Roster::Get("Dakar");
    bad.id = "Broken";
    bad.mass = -5;
    // NaN makes every ordering comparison false, so a plain "too small or too large" check would
    // let it through.
    bad.topSpeed = NAN;
    CarController* c = CarController::Create(Mode::AI, bad, 0);
    EXPECT_FLOAT_EQ(c->Body()->Mass(), 1300);
    EXPECT_FLOAT_EQ(c->maxSpeedKmh, 125);
    // The torque follows from the replaced mass: 1300 kg gives the full 1000, where the -5 would
    // have turned it negative.
    EXPECT_NEAR(c->motorTorque, 1000, 0.01f);
}

// Player and AI cars are driven bodies with a collider, wheels, lamps and an engine voice. The
// showcase car keeps the model, shadow and tail lights but has none of the driving parts.
TEST(CarCreate, EachKindOfCarIsBuiltWithItsOwnParts) {
    struct Case {
        Mode mode;
        const char* name;
        bool moving, spatialEngine, cheapLamps;
    };
    const Case cases[] = {
        {Mode::Player, "RallyCar", true, false, false},
        {Mode::AI, "AiCar", true, true, true},
        {Mode::Showcase, "ShowcaseCar", false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Scene s;
        CarController* c = CarController::Create(k.mode, Roster::Get("Dakar"), 0);
        engine::Node& n = c->GetNode();
        EXPECT_EQ(n.Name(), k.name);
        EXPECT_EQ(n.Layer(), CarController::CarLayer);
        ASSERT_NE(n.Find("Model"), nullptr);
        EXPECT_EQ(n.Find("Model")->Layer(), CarController::CarLayer);
        ASSERT_NE(n.Find("Wheel_RR"), nullptr);
        EXPECT_EQ(n.Find("Wheel_RR")->Layer(), CarController::CarLayer);
        EXPECT_NE(n.Find("BlobShadow"), nullptr);
        EXPECT_NE(n.Find("TailLights"), nullptr);

        engine::RigidBody* rb = c->Body();
        EXPECT_FLOAT_EQ(rb->Mass(), 1000);
        EXPECT_FLOAT_EQ(rb->LinearDamping(), 0.02f);
        EXPECT_FLOAT_EQ(rb->AngularDamping(), 1.1f);
        EXPECT_FLOAT_EQ(rb->MaxAngularVelocity(), 3.5f);
        EXPECT_EQ(rb->CenterOfMass(), engine::Vec3(0, 0.25f, 0.05f));
        EXPECT_TRUE(rb->ContinuousCollision());
        // The showcase body is kinematic and detects no collisions, so it stays where it is placed
        // although it has no wheels to stand on.
        EXPECT_EQ(rb->IsKinematic(), !k.moving);
        EXPECT_EQ(rb->DetectCollisions(), k.moving);

        auto* box = n.GetComponent<engine::BoxCollider>();
        EXPECT_EQ(box != nullptr, k.moving);
        EXPECT_EQ(c->Wheel(0) != nullptr, k.moving);
        EXPECT_EQ(n.Find("WheelVisual0"), nullptr) << "the body model brings its own wheels";
        EXPECT_EQ(c->Headlights().size(), k.moving ? 1u : 0u);
        EXPECT_EQ(c->CheapLamps().size(), k.cheapLamps ? 3u : 0u);
        EXPECT_EQ(c->EngineSource() != nullptr, k.moving);
        // The showcase car has neither box, wheels nor engine source, so the checks below would
        // follow null pointers.
        if (!k.moving) continue;

        // The collision box is the body model's size.
        ASSERT_NE(c->body.baked, nullptr);
        // Width is capped at 2.1 m: a model 2.4 m wide would give 2.28 and be cut to 2.1, while
        // one 2 m wide gives 1.9.
        EXPECT_EQ(box->Size(), engine::Vec3(std::min(c->body.baked->width * 0.95f, 2.1f), 0.6f, c->body.baked->length * 0.9f));
        EXPECT_EQ(box->Center(), engine::Vec3(0, 1, 0));
        EXPECT_FLOAT_EQ(box->Material().staticFriction, 0);
        EXPECT_FLOAT_EQ(box->Material().bounciness, 0.15f);
        // Taking the minimum lets the body's friction of 0 win against any surface, so a scraping
        // car slides along. Taking the maximum for bounce keeps at least 0.15 of it.
        EXPECT_EQ(box->Material().frictionCombine, engine::CombineMode::Minimum);
        EXPECT_EQ(box->Material().bounceCombine, engine::CombineMode::Maximum);
        // Wheels 0.2 m above their layout points, in wheel order; parts added now keep layer 0.
        for (int i = 0; i < 4; ++i) {
            engine::Node& w = c->Wheel(i)->GetNode();
            EXPECT_EQ(w.LocalPosition(), c->wheelPos[size_t(i)] + engine::Vec3(0, 0.2f, 0));
            EXPECT_EQ(w.Layer(), 0);
        }
        // Wheel 0 is the front left one: x grows to the right and z forward. Other tests rely on
        // this order, with 0 and 1 in front and 2 and 3 at the rear.
        EXPECT_LT(c->Wheel(0)->GetNode().LocalPosition().x, 0);
        EXPECT_GT(c->Wheel(0)->GetNode().LocalPosition().z, 0);
        EXPECT_EQ(c->EngineSource()->spatial, k.spatialEngine);
        EXPECT_TRUE(c->EngineSource()->loop);
        // A new car ignores its pedals until this is switched on, so driving tests set it
        // themselves.
        EXPECT_FALSE(c->inputEnabled);
    }
}

TEST(CarCreate, TheSwitchesComeFromTheCommandLine) {
    Scene s;
    engine::Args::Set(std::vector<std::string>{"karvelo", "-noassist", "-softgrip"});
    CarController* c = s.Car(Mode::AI, "Dakar");
    EXPECT_TRUE(CarController::NoAssist);
    EXPECT_TRUE(CarController::SoftGrip);
    EXPECT_FLOAT_EQ(c->gripForward, 1.2f);
    EXPECT_FLOAT_EQ(c->gripSide, 1.3f);
    // The switches are static and shared by all cars. Making another car without the arguments
    // must clear them, or one run's setting would leak into the next.
    engine::Args::Set(std::vector<std::string>{"karvelo"});
    s.Car(Mode::AI, "Dakar", {10, 0, 0});
    EXPECT_FALSE(CarController::NoAssist);
}

TEST(CarCreate, TheSurfaceGripSwitchStandsInForTheStagesGrip) {
    struct Case {
        const char* value;
        float side;  // a Dakar's side grip on a stage of grip 0.5
    };
    // Accepted values replace the stage's 0.5: 0.2 gives 1.5 * 0.2 = 0.3. A negative number, a
    // word and 11 are rejected, which leaves 1.5 * 0.5 = 0.75.
    const Case cases[] = {{"1", 1.5f}, {"0.2", 0.3f}, {"-3", 0.75f}, {"ice", 0.75f}, {"11", 0.75f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        Scene s;
        s.Ring()->grip = 0.5f;
        engine::Args::Set(std::vector<std::string>{"karvelo", "-surfacegrip", k.value});
        CarController* c = s.Car(Mode::AI, "Dakar");
        EXPECT_NEAR(c->gripSide, k.side, 1e-4f) << "a bad value leaves the stage its own grip";
    }
}

TEST(CarPickups, BoostSlowAndWaterSetTheirTimersAndReport) {
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    std::vector<std::pair<CarController::Kind, int>> got;
    c->onPickup = [&](CarController::Kind k, int n) { got.emplace_back(k, n); };
    c->Collect(CarController::Kind::Boost, 1);
    EXPECT_FLOAT_EQ(c->boostTimer, 2.0f);
    EXPECT_TRUE(c->Boosting());
    c->boostTimer = 0.5f;  // a boost still running well is not restarted
    c->Collect(CarController::Kind::Boost, 1);
    // The timer stays at 0.5, yet this pickup is still reported, which the count of four reports
    // below depends on.
    EXPECT_FLOAT_EQ(c->boostTimer, 0.5f);
    c->Collect(CarController::Kind::Slow, 0);
    EXPECT_FLOAT_EQ(c->mudTimer, 1.1f);
    c->Collect(CarController::Kind::Point, 5);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].first, CarController::Kind::Point);
    EXPECT_EQ(got[3].second, 5);
    // Water has a timer of its own and is not a pickup. At 0.2 seconds it runs out soon after the
    // car leaves the water, so it must be renewed while the car is in it.
    c->InWater();
    EXPECT_FLOAT_EQ(c->waterTimer, 0.2f);
}

TEST(CarSurfaces, WaterAndMudSlowACarThatCoasts) {
    struct Case {
        const char* what;
        void (*apply)(CarController&);
    };
    const Case cases[] = {
        {"dry", [](CarController&) {}},
        {"water", [](CarController& c) { c.InWater(); }},
        {"mud", [](CarController& c) { c.Collect(CarController::Kind::Slow, 0); }},
    };
    float kept[3] = {};
    for (int i = 0; i < 3; ++i) {
        Scene s;
        CarController* c = s.Car(Mode::AI, "Dakar");
        c->inputEnabled = true;
        s.Steps(100);
        c->Body()->SetVelocity(c->Body()->Forward() * 20.0f);
        for (int k = 0; k < 50; ++k) {
            // Renewed on each step because the water and mud timers run down; a single call would
            // slow the car for just part of the run.
            cases[i].apply(*c);
            s.Steps(1);
        }
        kept[i] = car_test::Forward(*c);
    }
    // The dry run sets the reference: engine braking and rolling may take less than 3.5 of the 20
    // m/s, so the larger losses below come from the surface.
    EXPECT_GT(kept[0], 16.5f);
    EXPECT_LT(kept[1], kept[0] - 3);  // 0.5 of the speed per second
    EXPECT_LT(kept[2], kept[1] - 2);  // 0.9 per second
}

}  // namespace
