// Race set-up: the grid, the computer drivers' speeds by difficulty, the start gate, the player's
// callbacks, the HUD's first state, the loading reports, and the clean-up that takes everything away.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "common/game_settings.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "tests/race/race_test_support.h"
#include "vehicle/rear_mirror.h"
#include "world/stages.h"

using engine::Vec3;
using race_test::Race;

namespace {

// Height is left out, so a car's ride height above the route point does not count against its grid
// place.
float PlanDistance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

class RaceSetup : public ::testing::Test {
  protected:
    // The generator is seeded before each test, so whatever the race draws from it repeats from
    // run to run.
    void SetUp() override { engine::Random::Seed(11); }
    car_test::Scene s;
    Race race{s};
};

TEST_F(RaceSetup, FiveOpponentsMakeSixSlotsWithThePlayerAtTheBack) {
    s.Ring();
    RaceManager* rm = race.Build(5);
    ASSERT_EQ(rm->racers.size(), 6u);
    ASSERT_EQ(rm->me, 5);
    const int n = s.route->Count();

    for (int k = 0; k < 6; ++k) {
        const RaceManager::Racer& r = rm->racers[size_t(k)];
        // The start line is route point 12; the first slot is 3 points behind it and each further
        // slot 3 more: slot 0 is at point 9, slot 1 at 6, slot 5 at -6.
        int g = 12 - 3 - 3 * k;
        Vec3 t = s.route->Tangent(g), right = glm::cross(engine::kUp, t);
        // Even slots stand 3.5 m left of the route's centre and odd slots 3.5 m right, which
        // staggers the grid.
        Vec3 want = s.route->Point(g) + right * (k % 2 ? 3.5f : -3.5f);
        Vec3 at = r.car.Get()->GetNode().Position();
        EXPECT_LT(PlanDistance(at, want), 0.05f) << "slot " << k;
        EXPECT_GT(glm::dot(r.car.Get()->GetNode().Forward(), t), 0.999f) << "faces along the route";
        EXPECT_FALSE(r.car.Get()->inputEnabled) << "held until the start";
        EXPECT_FLOAT_EQ(r.progress, float(-3 - 3 * k));
        // In C++ the remainder of a negative number is negative, so n is added and the remainder
        // taken again: -6 becomes n - 6, while 9 stays 9.
        EXPECT_EQ(r.idx, (g % n + n) % n);
        // Cars begin behind the line, so the lap count starts one below the first lap's 0.
        EXPECT_EQ(r.lap, -1);
        EXPECT_EQ(r.maxLap, -1);
        EXPECT_EQ(r.isPlayer, k == 5);
        EXPECT_EQ(r.ai.Get() != nullptr, k != 5) << "every opponent has a driver, the player none";
    }
    // The player: route point 12 - 3 - 15 = -6, the end of the loop, on the right.
    const RaceManager::Racer& me = rm->racers[5];
    EXPECT_EQ(me.idx, n - 6);
    EXPECT_FLOAT_EQ(me.progress, -18);
    // The dot product measures the offset along the route's right: about +3.5 for slot 5, and it
    // would be negative on the left side.
    EXPECT_GT(glm::dot(me.car.Get()->GetNode().Position() - s.route->Point(-6),
                       glm::cross(engine::kUp, s.route->Tangent(-6))),
              3.4f);
    EXPECT_FLOAT_EQ(rm->racers[0].progress, -3);
    EXPECT_EQ(rm->racers[0].idx, 9);
    EXPECT_EQ(me.car.Get()->GetMode(), CarController::Mode::Player);
    EXPECT_EQ(rm->racers[0].car.Get()->GetMode(), CarController::Mode::AI);
    EXPECT_NE(me.car.Get()->Def().id, rm->racers[0].car.Get()->Def().id)
        << "opponents never drive the player's car";
}

TEST_F(RaceSetup, TheGridStandsOnItsWheelsAtRestFromTheStart) {
    s.Ring();
    RaceManager* rm = race.Build(5);
    std::vector<float> start;
    // Heights are noted before any physics runs; half a second later a car spawned too high would
    // have dropped and one spawned too low would have been pushed up.
    for (const RaceManager::Racer& r : rm->racers) start.push_back(r.car.Get()->GetNode().Position().y);
    s.Seconds(0.5f);
    for (size_t k = 0; k < rm->racers.size(); ++k) {
        SCOPED_TRACE(k);
        CarController* c = rm->racers[k].car.Get();
        for (int w = 0; w < 4; ++w) EXPECT_TRUE(c->Wheel(w)->IsGrounded()) << "wheel " << w;
        EXPECT_NEAR(c->GetNode().Position().y, start[k], 0.04f) << "no drop onto the grid";
        EXPECT_LT(c->SpeedKmh(), 1.0f);
    }
}

TEST_F(RaceSetup, DriverNumbersLeaveThePlayersNumberFreeAndColoursCycleThePalette) {
    s.Ring();
    RaceManager* rm = race.Build(12);
    ASSERT_EQ(rm->racers.size(), 13u);
    int playerIndex = League::PlayerIndex();
    ASSERT_EQ(playerIndex, 9) << "a fresh profile's championship has nine opponents";
    for (int k = 0; k < 13; ++k) {
        const RaceManager::Racer& r = rm->racers[size_t(k)];
        if (r.isPlayer) {
            EXPECT_EQ(r.driver, 9);
            EXPECT_EQ(r.color, RaceManager::PlayerColor);
        } else {
            // The player holds number 9, so opponents from slot 9 on are moved up by one: slot 8
            // is driver 8, slot 9 is driver 10, slot 11 is driver 12.
            EXPECT_EQ(r.driver, k < 9 ? k : k + 1) << "slot " << k;
            EXPECT_EQ(r.color, RaceManager::Palette[size_t(k % 9)]) << "slot " << k;
        }
    }
    EXPECT_EQ(rm->racers[9].color, RaceManager::Palette[0]) << "the tenth opponent wraps to the first colour";
}

TEST_F(RaceSetup, LapsComeFromTheConfigWithAnythingBelowTwoGivingOne) {
    struct Case {
        int asked, laps;
    };
    for (Case c : {Case{-3, 1}, Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{7, 7}}) {
        EXPECT_EQ(RaceManager::LapsFor(c.asked), c.laps) << c.asked;
    }
    s.Ring();
    // LapsFor covers the rule by itself; this checks that the built race takes the asked count
    // through.
    EXPECT_EQ(race.Build(0, 3)->laps, 3);
}

TEST_F(RaceSetup, DifficultyFactorsForZeroOneTwoAndFive) {
    struct Case {
        int d;
        float cruise, cap, torque, skill, defend;
    };
    // Skill grows by 0.3 a step from 1.25, so 5 gives 1.25 + 1.5 = 2.75. Cruise for 5 is 0.98 +
    // 0.425 - 0.075 = 1.33, with 0.425 being 5 * 0.085; difficulty 2 fits the same sum, 0.98 +
    // 0.17 - 0.075 = 1.075.
    const Case cases[] = {
        {0, 0.92f, 1.15f, 1.0f, 1.25f, 0},  // below the player's top speed, so an easy race can be won
        {1, 1.065f, 1.2f, 1.225f, 1.55f, 0.45f},
        {2, 1.075f, 1.3f, 1.45f, 1.85f, 1},
        // 5 keeps the hardest cap, torque and blocking, but its cruise and skill use 5.
        {5, 0.98f + 0.425f - 0.075f, 1.3f, 1.45f, 2.75f, 1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(RaceManager::CruiseFactor(c.d), c.cruise, 1e-5f) << c.d;
        EXPECT_FLOAT_EQ(RaceManager::SpeedCapFactor(c.d), c.cap) << c.d;
        EXPECT_FLOAT_EQ(RaceManager::TorqueFactor(c.d), c.torque) << c.d;
        EXPECT_FLOAT_EQ(RaceManager::SkillFor(c.d), c.skill) << c.d;
        EXPECT_FLOAT_EQ(RaceManager::DefendFor(c.d), c.defend) << c.d;
    }
    EXPECT_FLOAT_EQ(RaceManager::CarShare(108), 0);
    // A straight line from 108 to 178 would give 34 / 70, about 0.486, here, so the share is not
    // simply that line.
    EXPECT_FLOAT_EQ(RaceManager::CarShare(142), 0.5f);
    EXPECT_FLOAT_EQ(RaceManager::CarShare(178), 1);
}

TEST_F(RaceSetup, EachComputerCarGetsItsCruiseCapTorqueSkillAndBlockingFromTheDifficulty) {
    s.Ring();
    for (int d : {0, 1, 2, 5}) {
        auto cfg = std::make_shared<RaceConfig>();
        cfg->aiCount = 8;
        cfg->difficulty = d;
        cfg->carId = "RallyA";  // 150 km/h, no engine upgrade: playerTop 150
        RaceManager* rm = race.Build(cfg);
        for (const RaceManager::Racer& r : rm->racers) {
            if (r.isPlayer) continue;
            const CarController& car = *r.car.Get();
            const AIDriver& ai = *r.ai.Get();
            float top = car.Def().topSpeed;
            // The faster the opponent's own car, the larger its share of the player's 150 km/h. A
            // 142 km/h car at difficulty 0 gets (0.97 + 0.04) * 150 * 0.92 = 139.4 km/h.
            float base = (0.97f + 0.08f * RaceManager::CarShare(top)) * 150 * RaceManager::CruiseFactor(d);
            EXPECT_GE(r.baseCruise, base - 1e-3f) << d;
            // Up to 3 km/h may come on top of the base, so the cruise is checked as a range and
            // the exact r.baseCruise is used from here on.
            EXPECT_LE(r.baseCruise, base + 3 + 1e-3f) << d;
            EXPECT_FLOAT_EQ(ai.cruiseKmh, r.baseCruise);
            // The cap has to leave room above the cruise: at difficulty 0 a cruise of 140 gives
            // 140 * 1.04 * 1.15, about 167 km/h, and a car whose own top speed is higher keeps
            // that.
            EXPECT_FLOAT_EQ(car.maxSpeedKmh,
                            std::max(top, r.baseCruise * 1.04f * RaceManager::SpeedCapFactor(d)));
            // A second controller gets the same car's stats without a race around it, so dividing
            // the two torques leaves just the difficulty factor.
            CarController plain;
            plain.ApplyStats(car.Def(), false);
            EXPECT_NEAR(car.motorTorque / plain.motorTorque, RaceManager::TorqueFactor(d), 1e-4f);
            EXPECT_FLOAT_EQ(ai.corneringSkill, RaceManager::SkillFor(d));
            EXPECT_FLOAT_EQ(ai.defend, RaceManager::DefendFor(d));
            EXPECT_EQ(ai.chaser.Get(), &rm->PlayerCar()->GetNode());
        }
        // The old race goes, with a step run after Destroy, before the next difficulty builds its
        // grid in the same scene; `rm` must not be used after this.
        s.e.Destroy(&rm->GetNode());
        s.Steps(1);
    }
}

TEST_F(RaceSetup, TheStartGateSpansTheCorridorAtTheStartLine) {
    s.Ring();
    s.route->wallOffset = 21;  // a gate 48 m wide, its banner repeated 5 times
    race.Build(0);
    engine::Node* gate = s.e.Find("StartLine");
    ASSERT_NE(gate, nullptr);
    EXPECT_LT(PlanDistance(gate->Position(), s.route->Point(12)), 1e-3f);
    EXPECT_GT(glm::dot(gate->Forward(), s.route->Tangent(12)), 0.999f);
    // Two posts of three pieces make six, and beam, banner and strip bring it to nine.
    ASSERT_EQ(gate->ChildCount(), 9u);  // two posts with base and collar, beam, banner, strip
    engine::Node* banner = gate->Find("Banner");
    engine::Node* beam = gate->Find("Beam");
    ASSERT_TRUE(banner && beam);
    EXPECT_FLOAT_EQ(banner->LocalScale().x, 48);
    // The beam is 1.6 m longer than the banner, so it reaches past the posts at 24 m on either
    // side.
    EXPECT_FLOAT_EQ(beam->LocalScale().x, 49.6f);
    EXPECT_FLOAT_EQ(beam->LocalPosition().y, 12.5f);
    auto* mr = banner->GetComponent<engine::MeshRenderer>();
    ASSERT_TRUE(mr && mr->material && mr->material->mainTexture);
    // Five repeats over 48 m make each 9.6 m wide, and with 16 pixels across, every square comes
    // out 0.6 m wide.
    EXPECT_FLOAT_EQ(mr->material->tiling.x, 5);
    const engine::Texture& tex = *mr->material->mainTexture;
    EXPECT_EQ(tex.Width(), 16);
    EXPECT_EQ(tex.Height(), 4);
    // One pixel is one square of the chequer; a smoothing filter would blur the edges of so small
    // a texture.
    EXPECT_EQ(tex.filter, engine::FilterMode::Point);
    // The same column is dark in row 0 and light in row 1, which tells a chequer from plain
    // stripes down the banner.
    EXPECT_LT(tex.GetPixel(1, 0).r, 0.1f);
    EXPECT_GT(tex.GetPixel(1, 1).r, 0.9f);
    EXPECT_EQ(gate->GetComponentInChildren<engine::Collider>(), nullptr) << "nothing to crash into";
    // Flat ground: the posts stand 12.9 m from the ground.
    engine::Node* post = gate->Find("Post");
    ASSERT_NE(post, nullptr);
    EXPECT_FLOAT_EQ(post->LocalScale().y, 12.9f);
    // Find gives one of two posts with the same name, so the side is left open and only the
    // distance from the centre is checked.
    EXPECT_FLOAT_EQ(std::abs(post->LocalPosition().x), 24);
}

TEST_F(RaceSetup, TheHudStartsAtLapOneLastPlaceTimeZeroWithTheStageName) {
    s.Ring();
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 4;
    cfg->weather = 2;
    cfg->stage = 3;
    race.Build(cfg);
    EXPECT_EQ(race.hud.weather, 2);
    EXPECT_EQ(race.hud.minimapSetups, 1);
    EXPECT_EQ(race.hud.lap, 1);
    EXPECT_EQ(race.hud.lapTotal, 2);
    // Four opponents and the player make five, and the player starts from the back, so the HUD
    // opens at 5 of 5 before any position is worked out on track.
    EXPECT_EQ(race.hud.pos, 5);
    EXPECT_EQ(race.hud.posCount, 5);
    EXPECT_FLOAT_EQ(race.hud.time, 0);
    EXPECT_EQ(race.hud.subtitle, Stages::At(3).name);
    EXPECT_EQ(s.route->dustColor, Stages::At(3).dust);
    EXPECT_EQ(race.rm->state, RaceManager::State::Countdown);
    EXPECT_FLOAT_EQ(race.rm->countdown, 3.99f);
    EXPECT_TRUE(race.rm->ready);
}

TEST_F(RaceSetup, AnOutOfRangeStageKeepsTheDustAndShowsTheClampedName) {
    s.Ring();
    // Taken before the build, which sets the route's dust for a stage that exists; stage 27 must
    // leave it alone while the name falls back to stage 19.
    engine::Color dust = s.route->dustColor;
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 0;
    cfg->stage = 27;
    race.Build(cfg);
    EXPECT_EQ(s.route->dustColor, dust);
    EXPECT_EQ(race.hud.subtitle, Stages::At(19).name);
}

TEST_F(RaceSetup, AChampionshipRaceDrivesTheSeasonCarAndSaysWhichRaceItIs) {
    s.Ring();
    Profile::SetSelectedCar("Dakar");
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 2;
    cfg->league = true;
    // Race indexes count from 0 and the subtitle from 1, so 2 is shown as race 3 of 20.
    cfg->leagueRace = 2;
    cfg->carId = "Trophy";  // a trial car is ignored in the championship
    RaceManager* rm = race.Build(cfg);
    EXPECT_EQ(League::SeasonCar(), "Dakar") << "the season car is fixed at its first race";
    EXPECT_EQ(rm->PlayerCar()->Def().id, "Dakar");
    EXPECT_EQ(race.hud.subtitle, "DÜNYA ŞAMPİYONASI  YARIŞ 3/20");
}

TEST_F(RaceSetup, ATrialCarIsDrivenInsteadOfTheSelectedOne) {
    s.Ring();
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 1;
    cfg->carId = "Buggy";
    EXPECT_EQ(race.Build(cfg)->PlayerCar()->Def().id, "Buggy");
}

TEST_F(RaceSetup, TheLoadingBarHearsOfEveryCarWithAFrameBetween) {
    s.Ring();
    engine::Node* node = s.e.CreateNode("Race");
    // The manager is made by hand instead of through race.Build, because the test needs its own
    // progress callback. No HUD is passed, so the routine also has to cope with null there.
    auto* rm = node->AddComponent<RaceManager>();
    std::vector<std::pair<float, uint64_t>> reports;
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 3;
    auto routine = rm->StartRoutine(
        rm->BeginRoutine(cfg, nullptr, [&](float p) { reports.emplace_back(p, s.e.time.frameCount); }));
    // The limit of 20 steps makes a routine that never ends fail the checks below instead of
    // hanging the test.
    for (int i = 0; i < 20 && routine.Running(); ++i) s.Steps(1);
    ASSERT_EQ(reports.size(), 6u);
    // One report opens, four cars (three opponents and the player) add 0.2 each from 0.3 to 0.9,
    // and 1.0 closes.
    const float want[] = {0.05f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(reports[i].first, want[i], 1e-5f) << i;
    // The loop stops before the last report, so nothing is asked about the frame gap between 0.9
    // and 1.0.
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(reports[i].second, reports[i - 1].second + 1) << "a frame apart";
    EXPECT_TRUE(rm->ready);
}

TEST_F(RaceSetup, ThePlayersStuntsAndPointPickupsReachTheProfileAndTheHud) {
    s.Ring();
    RaceManager* rm = race.Build(1);
    CarController* car = rm->PlayerCar();
    // The total is read first and the gain compared, so points already in the profile do not
    // matter.
    int stunt = Profile::StuntPoints();
    // The callback is called directly, with no jump needed. 2.34 s is shown as 2.3, and the turn
    // part of the text is dropped when the count is 0, as in the second call.
    car->onStunt(120, 2.34f, 1);
    car->onStunt(30, 1.0f, 0);
    EXPECT_EQ(Profile::StuntPoints(), stunt + 150);
    EXPECT_EQ(rm->sessionStunt, 150);
    ASSERT_EQ(race.hud.stunts.size(), 2u);
    EXPECT_EQ(race.hud.stunts[0].text, "AKROBASİ PUANI +120   DÖNÜŞ 1   2.3 sn");
    EXPECT_EQ(race.hud.stunts[1].text, "AKROBASİ PUANI +30   1.0 sn");

    car->Collect(CarController::Kind::Point, 3);
    // A boost between the two point pickups must not count: the bonus is 3 + 2 = 5.
    car->Collect(CarController::Kind::Boost, 0);
    car->Collect(CarController::Kind::Point, 2);
    EXPECT_EQ(rm->sessionBonus, 5);
    EXPECT_EQ(race.hud.bonus, 5);
}

TEST_F(RaceSetup, DestroyingTheRaceTakesEveryCarDriverMirrorAndTheGateWithIt) {
    s.Ring();
    RaceManager* rm = race.Build(4);
    EXPECT_EQ(AIDriver::All().size(), 4u);
    EXPECT_NE(s.e.Find("StartLine"), nullptr);
    EXPECT_NE(s.e.Find("RearMirror"), nullptr);
    EXPECT_EQ(rm->spawned.size(), 7u);  // gate, five cars, mirror
    s.e.Destroy(&rm->GetNode());
    // The searches come after a step, so the engine has had a frame to carry the destruction out.
    s.Steps(1);
    EXPECT_EQ(AIDriver::All().size(), 0u);
    EXPECT_EQ(s.e.Find("StartLine"), nullptr);
    EXPECT_EQ(s.e.Find("RearMirror"), nullptr);
    EXPECT_EQ(s.e.Find("RallyCar"), nullptr);
    EXPECT_EQ(s.e.Find("AiCar"), nullptr);
}

TEST_F(RaceSetup, NoRouteMeansNoCarsAndALogLineNotACrash) {
    // No Ring() call comes first, so there is no route. Tick and FinishLast must then cope with an
    // empty racer list and report no result.
    RaceManager* rm = race.Build(3);
    EXPECT_TRUE(rm->racers.empty());
    EXPECT_FALSE(rm->ready);
    EXPECT_EQ(rm->PlayerCar(), nullptr);
    EXPECT_EQ(rm->DebugInfo(), "no player");
    rm->Tick(0.1f);
    rm->FinishLast();
    EXPECT_TRUE(race.results.empty());
}

TEST_F(RaceSetup, ComputerCarCountsBeyondTheResultsPlacesAreCapped) {
    s.Ring();
    RaceManager* rm = race.Build(50);
    // The cap is on the whole grid, the player's slot included, not on the opponents alone.
    EXPECT_EQ(rm->racers.size(), size_t(RaceManager::MaxSlots));
}

TEST_F(RaceSetup, ThePlayerWearsTheProfilesPaintAndEveryOpponentADrawnOneOfItsOwn) {
    s.Ring();
    const std::string mine(Roster::Selected().id);
    Profile::SetPaint(mine, 5, 2);
    RaceManager* rm = race.Build(20);
    ASSERT_EQ(rm->racers.size(), 21u);
    std::set<std::pair<std::string, int>> pairs;
    for (const RaceManager::Racer& r : rm->racers) {
        CarController* car = r.car.Get();
        ASSERT_TRUE(car && car->body.hueMat) << "every car of the grid is painted";
        EXPECT_EQ(car->body.bodyMat->mainTexture, car->body.liveryRt);
        // The -1 default shows up when the material has no such value, and no paint's hue matches
        // it.
        const float hue = car->body.hueMat->GetFloat("_DstHue", -1);
        if (r.isPlayer) {
            EXPECT_EQ(car->Def().id, mine);
            EXPECT_NEAR(hue, 0.6f, 0.002f) << "body paint 5";
            EXPECT_EQ(car->body.hueMat->GetFloat("_RecolorWhite"), 1) << "trim 2";
            continue;
        }
        // Which of the eleven body paints it got, from the hue it was told (grey, white and black
        // share hue 0 with red; the value tells them apart).
        int body = -1;
        for (int i = 0; i < int(CarController::BodyPaints.size()); ++i) {
            car_paint::PaintTarget t = car_paint::TargetFor(CarController::BodyPaints[size_t(i)].color);
            if (std::abs(t.hue - hue) < 1e-4f && std::abs(t.val - car->body.hueMat->GetFloat("_DstVal")) < 1e-4f &&
                std::abs(t.sat - car->body.hueMat->GetFloat("_DstSat")) < 1e-4f)
                body = i;
        }
        ASSERT_GE(body, 0);
        // insert reports false for a pair already in the set, so two opponents may share a car or
        // a paint but not both.
        EXPECT_TRUE(pairs.insert({std::string(car->Def().id), body}).second)
            << car->Def().id << " raced twice in body paint " << body;
    }
    // Profile is static and outlives this race, so the paint set above is put back to -1.
    Profile::SetPaint(mine, -1, -1);
}

TEST(OpponentPaint, ATrimThenBodyPaintsUntilTheCarHasNotWornOneAtMostTwelveDraws) {
    struct Case {
        const char* what;
        std::vector<std::string> used;
        int bodyDraws;  // how many body draws the rule makes with this seed
    };
    // The first body this seed draws for "Buggy", found with the same generator.
    engine::Rng probe(77);
    // The trim is drawn before the body, so one draw has to be used up here; without it `first`
    // would not be the body paint that seed 77 gives.
    probe.Range(0, RaceManager::TrimPaintCount);
    const std::string first = "Buggy" + std::to_string(probe.Range(0, RaceManager::BodyPaintCount));
    std::vector<std::string> all;
    for (int i = 0; i < RaceManager::BodyPaintCount; ++i) all.push_back("Buggy" + std::to_string(i));
    // Worn pairs are keyed by car id and paint number together, so "Dakar0" does not block
    // "Buggy0". The third case relies on seed 77 giving a different body on its second draw;
    // another seed may need another count.
    const Case cases[] = {
        {"nothing worn yet", {}, 1},
        {"another car's pair is no clash", {"Dakar0", "Dakar1", "Dakar2"}, 1},
        {"the first draw worn: drawn again", {first}, 2},
        {"every paint worn: twelve draws, the last stands", all, RaceManager::OpponentPaintDraws},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> used(c.used.begin(), c.used.end());
        // `same` starts from the same seed and replays the expected draws, trim first and then the
        // bodies, so the last one is what the function must return.
        engine::Rng rng(77), same(77);
        auto [body, trim] = RaceManager::DrawOpponentPaint("Buggy", rng, used);
        EXPECT_EQ(trim, same.Range(0, RaceManager::TrimPaintCount));
        int last = -1;
        for (int i = 0; i < c.bodyDraws; ++i) last = same.Range(0, RaceManager::BodyPaintCount);
        EXPECT_EQ(body, last);
        // If both generators give the same next number, they have used up equally many draws,
        // which the returned paint alone would not show.
        EXPECT_EQ(rng.Next(), same.Next()) << "a different number of draws";
        EXPECT_TRUE(used.count("Buggy" + std::to_string(body))) << "the pair is noted";
    }
}

}  // namespace
