// The race's pickups, jump zones and puddles on a straight road headless: what a stage's spots become,
// a computer car taking a boost, the launch rules of a jump zone (speed, direction, reach, the repeat
// guard, the LAN rule), its markers without a terrain, and the slow crawl through a puddle.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/jump_replay.h"
#include "common/net_link.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "race/jump_replay.h"
#include "race/jump_zone.h"
#include "race/pickup.h"
#include "race/race_spots.h"
#include "race/water_puddle.h"
#include "tests/race/race_test_support.h"
#include "world/stage_file.h"

using car_test::Scene;
using engine::Vec3;

namespace {

// Spot nodes under "Spots" as the stage loader lays them out, trigger boxes included.
struct SpotMaker {
    // The engine is borrowed, so it must outlive the maker.
    engine::Engine& e;
    engine::Node* root;
    explicit SpotMaker(engine::Engine& engine) : e(engine), root(engine.CreateNode("Spots")) {}
    // Builds one spot under the root. The kind doubles as the index into `names`, so the names
    // must stay in the order of the enumerators. `size` is a plan size: its y goes on the box's z
    // axis, along the road. A jump spot gets no box.
    StageSpot* Add(StageSpot::Kind kind, Vec3 at, int pickup = 0, engine::Vec2 size = {4, 4}) {
        static const char* names[] = {"PickupSpot", "JumpSpot", "PuddleSpot"};
        engine::Node* n = e.CreateNode(names[int(kind)], root);
        n->SetPosition(at);
        auto* s = n->AddComponent<StageSpot>();
        s->kind = kind;
        s->pickupKind = pickup;
        s->size = size;
        if (kind == StageSpot::Kind::Pickup)
            n->AddComponent<engine::BoxCollider>(Vec3(size.x, 3, size.y), Vec3(0, 1.5f, 0))->SetTrigger(true);
        if (kind == StageSpot::Kind::Puddle)
            n->AddComponent<engine::BoxCollider>(Vec3(size.x, 1, size.y), Vec3(0, 0.3f, 0))->SetTrigger(true);
        return s;
    }
};

// The fixture for a straight road. A test adds its spots through `maker`, makes the player's car
// if it needs one, and only then calls Spawn, which reads the spots under the maker's root and
// takes the car as an argument.
class Spots : public ::testing::Test {
  protected:
    // The fixed seed makes the random draws repeat from run to run.
    void SetUp() override {
        engine::Random::Seed(5);
        s.Straight(200);
    }
    // Both of these outlive a test. A LAN link left set by one test would still count as active in
    // the next, and so would a jump replay.
    void TearDown() override {
        NetLink::active = nullptr;
        JumpReplay::Clear();
    }
    // The spots come alive as a race makes them, the player's car being `player`.
    void Spawn(CarController* player, std::function<bool()> live = nullptr) {
        RaceSpots::Spawn(s.e, maker.root, {player, std::move(live), &hud}, spawned);
        s.e.Frame(0.01f);  // their Start
    }
    // Moves a car standing on its wheels to z on the road's centre, turned by yaw (0: facing +z),
    // moving along +z at kmh.
    static void Put(CarController* c, float z, float kmh, float yaw = 0) {
        // The pose is written to the body and to the node, so that a check reading either sees the
        // new place before the next step. The height is the body's own, which keeps a settled car
        // on its wheels.
        engine::RigidBody* b = c->Body();
        Vec3 at{0, b->Position().y, z};
        engine::Quat q = engine::AngleAxis(yaw, engine::kUp);
        b->SetPosition(at);
        b->SetRotation(q);
        c->GetNode().SetPositionAndRotation(at, q);
        // The velocity ignores yaw: with yaw 180 the car faces -z but still travels along +z,
        // which makes it reverse.
        b->SetVelocity({0, 0, kmh / 3.6f});
        b->SetAngularVelocity(Vec3(0));
    }
    // A car settled on its wheels at z, then rolling along +z at kmh.
    CarController* Rolling(CarController::Mode mode, float z, float kmh, float yaw = 0) {
        // The car settles for one second of simulated time before it is put back at z. That second
        // passes for whatever else is in the scene too, so it counts in tests that measure time.
        CarController* c = s.Car(mode, "Dakar", {0, 0, z}, yaw);
        s.Seconds(1);
        c->inputEnabled = true;
        Put(c, z, kmh, yaw);
        return c;
    }

    // Must stay above `maker`, whose initialiser uses the scene's engine: members are built in the
    // order of their declaration.
    Scene s;
    SpotMaker maker{s.e};
    race_test::RecordingHud hud;
    // Filled by Spawn in the order the spots were added, which is what lets a test pick one by
    // index. The handles are weak, so the list does not keep the nodes alive.
    std::vector<engine::Weak<engine::Node>> spawned;
};

TEST_F(Spots, AStageWithOneSpotOfEachKindShowsOnlyTheBoostAndSlowSignsAndGivesItsTriggersBack) {
    std::vector<StageSpot*> made;
    // The loop index becomes the pickup kind, 0 to 3, with the spots at z 100, 120, 140 and 160.
    for (int k = 0; k < 4; ++k) made.push_back(maker.Add(StageSpot::Kind::Pickup, {0, 0, 100.0f + 20 * k}, k));
    made.push_back(maker.Add(StageSpot::Kind::Jump, {0, 0, 200}));
    made.push_back(maker.Add(StageSpot::Kind::Puddle, {0, 0, 240}, 0, {6, 8}));
    Spawn(nullptr);

    std::vector<engine::Node*> standing = Pickup::Nodes();
    ASSERT_EQ(standing.size(), 2u);
    std::vector<Pickup::Kind> kinds;
    for (engine::Node* n : standing) {
        Pickup* p = n->GetComponent<Pickup>();
        kinds.push_back(p->kind);
        EXPECT_TRUE(p->Shown());
        engine::Node* sign = n->Find("Sign");
        ASSERT_NE(sign, nullptr);
        EXPECT_NEAR(sign->LocalPosition().y, Pickup::SignHeight, Pickup::BobHeight + 1e-4f);
        EXPECT_NEAR(sign->LocalScale().x, 3.2f, 1e-5f);
    }
    EXPECT_EQ(kinds, (std::vector<Pickup::Kind>{Pickup::Kind::Boost, Pickup::Kind::Slow}));
    ASSERT_EQ(spawned.size(), 6u);
    EXPECT_FALSE(spawned[2].Get()->ActiveSelf()) << "a point pickup switches itself off";
    EXPECT_FALSE(spawned[3].Get()->ActiveSelf()) << "so does an extra";
    ASSERT_EQ(JumpZone::All().size(), 1u);
    EXPECT_EQ(JumpZone::First(), spawned[4].Get());
    EXPECT_NE(spawned[4].Get()->Find("JumpMarkers"), nullptr);
    EXPECT_NE(spawned[5].Get()->GetComponent<WaterPuddle>()->spray, nullptr);
    // The race's own triggers stand in for the spots' while the race lives, and hand them back.
    for (StageSpot* m : made)
        if (auto* b = m->GetNode().GetComponent<engine::BoxCollider>()) EXPECT_FALSE(b->Enabled());
    // The frame after the destruction lets teardown finish before the boxes are checked. The jump
    // spot has no box, so the loops on either side pass over it.
    for (auto& w : spawned) s.e.Destroy(w.Get());
    s.e.Frame(0.01f);
    for (StageSpot* m : made)
        if (auto* b = m->GetNode().GetComponent<engine::BoxCollider>()) EXPECT_TRUE(b->Enabled());
    EXPECT_TRUE(Pickup::Nodes().empty());
    EXPECT_TRUE(JumpZone::All().empty());
}

// The pixels are read as disc coordinates with 64 as both centre and radius: (64, 122) lies (122 -
// 64) / 64 = 0.91 from the centre, on the rim, while the corner (0, 0) lies at about 1.41,
// outside. Row 80 gives 0.25, between the chevrons at 0.02 and 0.5.
TEST_F(Spots, TheSignsIconsAreARimmedDiscWithTheKindsSymbol) {
    using K = Pickup::Kind;
    EXPECT_FLOAT_EQ(Pickup::IconPixel(K::Boost, 0, 0).a, 0) << "outside the disc";
    engine::Color rim = Pickup::IconPixel(K::Boost, 64, 122);  // r about 0.91
    EXPECT_NEAR(rim.g, 0.95f, 1e-5f);
    EXPECT_FLOAT_EQ(rim.a, 1);
    engine::Color fill = Pickup::IconPixel(K::Slow, 20, 64);  // left of the bar
    EXPECT_NEAR(fill.r, 0.55f, 1e-5f);
    engine::Color bar = Pickup::IconPixel(K::Slow, 64, 64);
    EXPECT_EQ(bar, (engine::Color{1, 1, 1, 1}));
    // The boost's upper chevron runs through (0, 0.5) and its lower one through (0, 0.02).
    EXPECT_EQ(Pickup::IconPixel(K::Boost, 63, 95), (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(Pickup::IconPixel(K::Boost, 63, 65), (engine::Color{1, 1, 1, 1}));
    EXPECT_NEAR(Pickup::IconPixel(K::Boost, 63, 80).g, 0.45f, 1e-5f) << "between the chevrons";
}

TEST_F(Spots, AComputerCarTakesABoostAndTheSignIsGoneForEveryoneForTwelveSeconds) {
    maker.Add(StageSpot::Kind::Pickup, {0, 0, 40}, 0, {3, 3});
    CarController* first = Rolling(CarController::Mode::AI, 0, 60);
    Spawn(nullptr);
    Pickup* p = Pickup::Nodes().front()->GetComponent<Pickup>();
    int taken = 0;
    first->onPickup = [&](CarController::Kind k, int) { taken += k == CarController::Kind::Boost; };
    first->aiThrottle = 1;
    // Stepping one at a time stops the loop in the step that takes the sign, so the time read
    // below is within a step of the pickup. The cap of 500 steps ends the loop if the car misses.
    for (int i = 0; i < 500 && p->Shown(); ++i) s.Steps(1);
    ASSERT_FALSE(p->Shown()) << "the car passed the sign at z " << first->GetNode().Position().z;
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(first->Boosting());
    double gone = s.e.time.gameTime;
    EXPECT_NEAR(p->respawnAt, gone + 12, 0.02);

    // A second car through the empty spot gets nothing.
    CarController* second = Rolling(CarController::Mode::AI, 20, 60);
    second->aiThrottle = 1;
    s.Seconds(2.5f);
    EXPECT_GT(second->GetNode().Position().z, 45);
    EXPECT_FALSE(second->Boosting());
    // Waits up to 11.8 s after the pickup, however long the steps above took. The next 0.4 s then
    // crosses the 12 s mark.
    s.Seconds(float(gone + 11.8 - s.e.time.gameTime));
    EXPECT_FALSE(p->Shown());
    s.Seconds(0.4f);
    EXPECT_TRUE(p->Shown()) << "back for everyone after 12 s";
}

// The cases stand on either side of each limit: 40 and 46 km/h for speed, 6.5 and 8 m for reach,
// and yaw 0 and 180 for direction.
TEST_F(Spots, AJumpZoneThrowsOnlyThePlayerFastForwardsAndNear) {
    maker.Add(StageSpot::Kind::Jump, {0, 0, 100});
    struct Case {
        const char* what;
        float kmh, yaw, fromZone;  // fromZone: m before the zone in plan
        bool launches;
    } cases[] = {
        {"40 km/h forwards", 40, 0, 3, false},
        {"100 km/h reversing at it", 100, 180, 3, false},
        {"100 km/h forwards within 7 m", 100, 0, 6.5f, true},
        {"100 km/h forwards 8 m away", 100, 0, 8, false},
        {"45 km/h forwards", 46, 0, 3, true},
    };
    CarController* c = Rolling(CarController::Mode::Player, 0, 0);
    Spawn(c);
    JumpZone* zone = JumpZone::All().front();
    // Left enabled, the zone could launch within the step itself, and its repeat guard would then
    // refuse the test's own call.
    zone->SetEnabled(false);  // the test calls its check after each step
    for (const Case& k : cases) {
        // Game time does not go below 0, so -10 is more than 4 s ago at any moment and the
        // previous case's launch cannot block this one. Clearing the replay likewise makes
        // InFlight speak for this case alone.
        zone->lastLaunch = -10;
        JumpReplay::Clear();
        // Starts one step's travel further back, so the car is at the wanted distance when the
        // zone is asked. At 100 km/h a step is 0.28 m: for 6.5 m it starts at z 93.22 and is
        // checked at about 93.5.
        Put(c, 100 - k.fromZone - k.kmh / 3.6f * 0.01f, k.kmh, k.yaw);
        s.Steps(1);  // the car's own step measures its speed
        bool launched = zone->TryLaunch();
        EXPECT_EQ(launched, k.launches) << k.what;
        if (launched) EXPECT_GE(c->Body()->Velocity().y, JumpZone::LiftFor(c->SpeedKmh()) - 1e-4f) << k.what;
        EXPECT_EQ(JumpFlight::InFlight(), k.launches) << k.what;
    }
    // The lift grows from 6.5 m/s at 45 km/h by 2 m/s over the next 85 km/h: 100 km/h gives about
    // 7.79. Past 130 km/h it stays at 8.5, where the same slope would give 10.15 at 200 km/h.
    EXPECT_NEAR(JumpZone::LiftFor(100), 6.5f + 2 * 55 / 85.0f, 1e-5f);
    EXPECT_NEAR(JumpZone::LiftFor(45), 6.5f, 1e-5f);
    EXPECT_NEAR(JumpZone::LiftFor(200), 8.5f, 1e-5f);
}

TEST_F(Spots, AZoneLaunchesOnceInFourSecondsAndNeverAComputerCarOrAPausedRace) {
    maker.Add(StageSpot::Kind::Jump, {0, 0, 100});
    CarController* c = Rolling(CarController::Mode::Player, 0, 0);
    bool live = true;
    Spawn(c, [&] { return live; });
    JumpZone* zone = JumpZone::All().front();
    zone->SetEnabled(false);
    // Holds `c` by reference, so pointing `c` at another car later makes the same pass drive that
    // one. The step leaves the car about 2.75 m before the zone at 90 km/h, fit to launch by
    // speed, direction and reach.
    auto pass = [&] {
        Put(c, 97, 90);
        s.Steps(1);
        return zone->TryLaunch();
    };
    ASSERT_TRUE(pass());
    s.Seconds(2);
    EXPECT_FALSE(pass()) << "the same zone 2 s later";
    s.Seconds(1.9f);
    EXPECT_FALSE(pass()) << "3.9 s later";
    // A refused pass does not restart the guard: the four seconds still run from the first launch,
    // although two passes were tried in between.
    s.Seconds(0.2f);
    EXPECT_TRUE(pass()) << "4.1 s later";
    // Lets the guard from the second launch run out, so that only the pause can refuse the next
    // pass.
    s.Seconds(4.1f);
    live = false;
    EXPECT_FALSE(pass()) << "paused";
    live = true;

    CarController* ai = Rolling(CarController::Mode::AI, 0, 0);
    // The zone watches a single car. Giving it the computer car leaves the driver's mode as the
    // only reason to refuse, since the guard has run out and the race is live again.
    zone->car = ai;
    c = ai;
    EXPECT_FALSE(pass()) << "a computer car";
}

TEST_F(Spots, ALanRaceThrowsTheCarButNeverStartsTheJumpReplay) {
    maker.Add(StageSpot::Kind::Jump, {0, 0, 100});
    // Set before the zone comes alive; TearDown takes it away again.
    NetLink::active = [] { return true; };
    CarController* c = Rolling(CarController::Mode::Player, 95, 100);
    Spawn(c);
    // Gravity pulls the upward speed down again after the launch, so the peak over the 40 steps is
    // kept. The zone stays enabled here and launches by itself from 5 m away; at 100 km/h the lift
    // is about 7.8 m/s.
    float top = 0;
    for (int i = 0; i < 40; ++i) {
        s.Steps(1);
        top = std::max(top, c->Body()->Velocity().y);
    }
    EXPECT_GT(top, 7) << "launched";
    EXPECT_FALSE(JumpFlight::InFlight());
    EXPECT_EQ(JumpReplay::I.Get(), nullptr);
    EXPECT_EQ(s.e.Find("JumpReplay"), nullptr);
}

TEST_F(Spots, WithoutATerrainTheMarkersStandAtTheRoutesHeightAndTheChevronsLieFlat) {
    // Raising the route off zero tells a marker that takes its height from the route from one left
    // at the origin's height.
    for (Vec3& p : s.route->points) p.y = 5;
    maker.Add(StageSpot::Kind::Jump, {0, 5, 100});
    Spawn(nullptr);
    engine::Node* markers = JumpZone::First()->Find("JumpMarkers");
    ASSERT_NE(markers, nullptr);
    int posts = 0, boards = 0, chevrons = 0;
    const int a = s.route->NearestGlobal({0, 5, 100});
    for (size_t i = 0; i < markers->ChildCount(); ++i) {
        engine::Node* m = markers->Child(i);
        Vec3 p = m->Position();
        if (m->Name() == "Post") {
            ++posts;
            EXPECT_NEAR(p.y, 5 + 3, 1e-4f);
            EXPECT_NEAR(p.z, s.route->Point(a - 7).z, 1e-4f);
            // The posts stand 2.5 m inside the wall but at least 6 m from the centre: a wall
            // offset of 12 gives 9.5, one of 8 gives 6. The absolute value covers both sides of
            // the road. The boards hang 1.2 m nearer the centre.
            EXPECT_NEAR(std::abs(p.x), std::max(6.0f, s.route->wallOffset - 2.5f), 1e-4f);
        } else if (m->Name() == "Board") {
            ++boards;
            EXPECT_NEAR(p.y, 5 + 5.2f, 1e-4f);
            EXPECT_NEAR(std::abs(p.x), std::max(6.0f, s.route->wallOffset - 2.5f) - 1.2f, 1e-4f);
        } else if (m->Name() == "Chevrons") {
            ++chevrons;
            EXPECT_NEAR(p.y, 5.12f, 1e-4f);
            // The sign's visible side is its local -z and its top edge is local +y, so both
            // directions are needed to tell a flat sign from one that is also turned the wrong
            // way.
            Vec3 face = m->Rotation() * Vec3(0, 0, -1), top = m->Rotation() * Vec3(0, 1, 0);
            EXPECT_GT(face.y, 0.9999f) << "lying flat, facing up";
            EXPECT_GT(top.z, 0.9999f) << "its top edge along the road";
            EXPECT_EQ(m->GetComponent<engine::MeshRenderer>()->castShadows, engine::ShadowCasting::Off);
            EXPECT_NEAR(m->LocalScale().x, 2 * std::max(6.0f, 0.55f * s.route->wallOffset), 1e-4f);
        }
        EXPECT_EQ(m->GetComponent<engine::Collider>(), nullptr) << m->Name() << " has no collider";
    }
    // The checks in the loop pass over markers that do not exist, so the counts are what catches a
    // missing one.
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(boards, 2);
    EXPECT_EQ(chevrons, 3);
}

TEST_F(Spots, ACrawlThroughAPuddleIsSlowedWithoutSprayAndAFastCarThrowsIt) {
    // The water runs 30 m along the road, from z 45 to 75, so the cars started at z 50 stay in it
    // for the whole of their short runs.
    maker.Add(StageSpot::Kind::Puddle, {0, 0, 60}, 0, {8, 30});
    CarController* slow = Rolling(CarController::Mode::AI, 50, 10);
    Spawn(nullptr);
    WaterPuddle* w = s.e.Find("WaterPuddle")->GetComponent<WaterPuddle>();
    s.Steps(3);
    EXPECT_GT(slow->waterTimer, 0) << "in the water";
    for (int i = 0; i < 50; ++i) {
        // The speed is set anew before each step because the drag would otherwise bring the car
        // below a crawl. In the 50 steps it moves only about 1.4 m.
        slow->Body()->SetVelocity({0, 0, 10 / 3.6f});
        s.Steps(1);
        EXPECT_GT(slow->waterTimer, 0);
    }
    EXPECT_EQ(w->spray->ParticleCount(), 0) << "a crawl throws no spray";
    // The slow car must go, as the next ones are placed at the same z 50.
    s.e.Destroy(&slow->GetNode());

    // The water's drag, against the same car coasting on the dry road.
    auto coast = [&](float z) {
        CarController* c = Rolling(CarController::Mode::AI, z, 40);
        s.Seconds(0.5f);
        float kmh = c->SpeedKmh();
        s.e.Destroy(&c->GetNode());
        return kmh;
    };
    float wet = coast(50), dry = coast(-100);
    EXPECT_LT(wet, dry - 3) << "wet " << wet << " km/h, dry " << dry;

    CarController* fast = Rolling(CarController::Mode::AI, 50, 40);
    s.Steps(10);
    EXPECT_GT(fast->waterTimer, 0);
    EXPECT_GT(fast->SpeedKmh(), 30);
    // Ten steps are 0.1 s, which holds two or three bursts of 5 particles. The upper bound needs
    // the wet run's spray to have died out, for which the dry run and this car's settling leave
    // about 2.5 s.
    EXPECT_GE(w->spray->ParticleCount(), 5 * 2);
    EXPECT_LE(w->spray->ParticleCount(), 5 * 3) << "a burst every 0.05 s";
    for (const auto& p : w->spray->Particles()) {
        EXPECT_LT(p.position.z, fast->GetNode().Position().z) << "behind the car";
        // Adds back what gravity, at 1.4 times its normal strength, has taken since the particle
        // was born. One aged 0.1 s that now falls at 0.5 m/s left at about 0.87 m/s upwards.
        EXPECT_GT(p.velocity.y + 1.4f * 9.81f * p.age, 0) << "thrown up";
    }
}

}  // namespace
