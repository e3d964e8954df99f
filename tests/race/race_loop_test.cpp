// The race loop: countdown, progress and laps (across the wrap, backing over the line), places on
// equal progress and equal times, the wrong-way warning, the player's reset, the rubber band, the
// tutorial hints, and the scoring of a finish and of a forfeit with the profile's writes.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/engine.h"
#include "common/game_settings.h"
#include "tests/race/race_test_support.h"
#include "vehicle/car_input.h"
#include "world/stages.h"

using engine::Vec3;
using race_test::Race;
using Racer = RaceManager::Racer;

namespace {

// Every race here is stepped by hand: Build makes the manager, Go ends the countdown, and Drive
// moves a racer by whole route points, backwards when negative, with one tick of the given length
// per point. The start line is route point 12, so a racer's index is (12 + progress) modulo the
// route length, and tests that set one by hand set the other to match. Ring has 440 points, 4 m
// apart.
class RaceLoop : public ::testing::Test {
  protected:
    // The computer drivers draw their lane, phase and speed variation at random, so a fixed seed
    // makes each run repeat.
    void SetUp() override { engine::Random::Seed(5); }
    // Declared before race, which is built from it: members are constructed in the order they are
    // declared.
    car_test::Scene s;
    Race race{s};
};

// Progress is a running sum of these steps, so a jump in the index at the end of the route must
// come out as a small step. From 390 to 4 on 400 points the plain difference is -386, and adding
// one route length gives 14.
TEST(RaceRules, StepsAlongTheLoopTakeTheShortWayRound) {
    struct Case {
        int from, to, n, step;
    };
    const Case cases[] = {
        {10, 11, 400, 1}, {11, 10, 400, -1}, {399, 0, 400, 1},   {0, 399, 400, -1},
        {5, 5, 400, 0},   {390, 4, 400, 14}, {4, 390, 400, -14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceManager::StepBetween(c.from, c.to, c.n), c.step) << c.from << " -> " << c.to;
}

// A positive gap is the distance in metres by which a computer car trails the player, a negative
// one its lead. The factor multiplies the car's base cruise speed.
TEST(RaceRules, TheRubberBandSlowsLeadersAndHurriesStragglersByDifficulty) {
    struct Case {
        int d;
        float gap, factor;
    };
    // Around zero lies a band where the factor stays 1, and beyond it the factor moves in a
    // straight line to a limit. At difficulty 1 the rise starts at 18 m and reaches 1.2 at 18 + 92
    // = 110 m, and the fall runs from -40 m to 0.9 at -220 m. So -130 is halfway down, 90 of 180
    // m, which gives 0.95.
    const Case cases[] = {
        {1, 72, 1 + 0.2f * (72 - 18) / 92.0f},  // about 1.12
        {1, 18, 1},
        {1, -40, 1},
        {1, 0, 1},
        {1, 1000, 1.2f},
        {1, -220, 0.9f},
        {1, -130, 1 - 0.1f * 90 / 180.0f},
        {0, 160, 1.4f},
        {0, -25, 1},
        {0, -220, 0.82f},
        {2, 8, 1},
        {2, 65, 1.33f},
        {2, -200, 0.92f},
        {5, 65, 1.33f},
        {-1, 160, 1.4f},  // clamped into 0 .. 2
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RaceManager::RubberFactor(c.gap, c.d), c.factor, 1e-5f)
            << "d=" << c.d << " gap=" << c.gap;
    EXPECT_NEAR(RaceManager::RubberFactor(72, 1), 1.1174f, 1e-4f);
}

TEST(RaceRules, TutorialHintsByStepAndControlMode) {
    // The second argument is the control mode. Step 1, the steering hint, is checked in all three
    // modes because its text depends on it.
    EXPECT_EQ(RaceManager::HintText(0, 0), "Sağdaki GAZ tuşuna basılı tut");
    EXPECT_EQ(RaceManager::HintText(1, 0), "Sol ve sağ tuşlarla dön");
    EXPECT_EQ(RaceManager::HintText(1, 1), "Soldaki direksiyonu çevirerek dön");
    EXPECT_EQ(RaceManager::HintText(1, 2), "Telefonu yana yatırarak dön");
    EXPECT_EQ(RaceManager::HintText(7, 0), "Turu bitir ve eğitimi tamamla!");
    // One step past the last hint gives an empty text instead of reading beyond the table.
    EXPECT_EQ(RaceManager::HintText(8, 0), "");
    float at = 0;
    std::vector<float> times;
    // Each hint's time is recorded before its own pause is added, so HintPause(i) is the wait
    // between hint i and the next. The pauses are 5, 8, 9 and then 10 s, and the pause after the
    // last hint does not show in the list.
    for (int i = 0; i < RaceManager::HintCount; ++i) {
        times.push_back(at);
        at += RaceManager::HintPause(i);
    }
    EXPECT_EQ(times, (std::vector<float>{0, 5, 13, 22, 32, 42, 52, 62}));
}

TEST_F(RaceLoop, TheCountdownShowsThreeTwoOneASecondApartThenStarts) {
    s.Ring();
    RaceManager* rm = race.Build(2);
    std::vector<std::pair<std::string, float>> seen;
    float clock = 0;
    // The ten-second cap ends the loop if the countdown never does, so a failure shows up in the
    // checks below instead of as a hang.
    while (rm->state == RaceManager::State::Countdown && clock < 10) {
        // The count from before the tick tells which flashes are new, so each is stamped with the
        // clock at the end of the frame that showed it.
        size_t before = race.hud.flashes.size();
        rm->Tick(1.0f / 60);
        clock += 1.0f / 60;
        for (size_t i = before; i < race.hud.flashes.size(); ++i)
            seen.emplace_back(race.hud.flashes[i].text, clock);
        // The state is read again after the tick because the last tick both leaves the countdown
        // and releases the cars.
        if (rm->state == RaceManager::State::Countdown)
            for (const Racer& r : rm->racers) ASSERT_FALSE(r.car.Get()->inputEnabled);
    }
    ASSERT_EQ(seen.size(), 4u);
    const char* texts[] = {"3", "2", "1", "BAŞLA!"};
    const float times[] = {0.99f, 1.99f, 2.99f, 3.99f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].first, texts[i]);
        // A flash can come only on a frame, up to 1/60 s after its due time: 0.99 s falls between
        // frames 59 and 60 and is seen at 1.0 s.
        EXPECT_NEAR(seen[i].second, times[i], 1.0f / 60 + 1e-4f) << texts[i];
    }
    EXPECT_FLOAT_EQ(race.hud.flashes.back().seconds, 1);
    for (const Racer& r : rm->racers) EXPECT_TRUE(r.car.Get()->inputEnabled) << "released at BAŞLA!";
    EXPECT_FLOAT_EQ(rm->time, 0) << "the clock starts at the signal";
}

TEST_F(RaceLoop, ThreeLapsOnAFourHundredPointRouteFinishAtProgress1200) {
    race_test::Ring(s, 400);
    RaceManager* rm = race.Build(0, 3);
    race.Go();
    Racer& me = race.Player();
    // Straight to one point short of the finish: 1199 points past the line.
    me.progress = 1198;
    // The lap is the progress divided by the route length, rounded down: 1198 / 400 gives 2. Both
    // lap fields are set to match the jump, so the next tick does not see laps that were never
    // driven.
    me.lap = me.maxLap = 2;
    // 1210 modulo 400 is point 10, two short of the line at point 12.
    me.idx = (12 + 1198) % 400;
    race.Put(me, me.idx);
    race.Drive(me, 1);
    EXPECT_FLOAT_EQ(me.progress, 1199);
    EXPECT_EQ(me.lap, 2);
    // The HUD counts laps from 1, so lap 2 is shown as 3. At the finish lap 3 would read 4, which
    // is why the shown number is held at the total.
    EXPECT_EQ(race.hud.lap, 3);
    EXPECT_EQ(race.hud.lapTotal, 3);
    EXPECT_FALSE(me.finished);
    race.Drive(me, 1);
    EXPECT_FLOAT_EQ(me.progress, 1200);
    EXPECT_EQ(me.lap, 3);
    EXPECT_TRUE(me.finished);
    EXPECT_EQ(rm->state, RaceManager::State::Finished);
    ASSERT_EQ(race.results.size(), 1u);
    EXPECT_EQ(race.hud.lap, 3) << "the lap shown never passes the total";
}

// The end of the point list and the start line are different places: going from 399 to 0 is an
// ordinary step with progress 387 to 388, and no lap begins until point 12.
TEST_F(RaceLoop, CrossingTheWrapPointAddsOne) {
    race_test::Ring(s, 400);
    race.Build(0, 3);
    race.Go();
    Racer& me = race.Player();
    me.idx = 398;
    // 398 - 12, the progress that belongs to this index on the first lap.
    me.progress = 386;
    race.Put(me, 398);
    race.Drive(me, 1);
    race.Drive(me, 1);  // 399 -> 0
    EXPECT_EQ(me.idx, 0);
    EXPECT_FLOAT_EQ(me.progress, 388);
    race.Drive(me, -2);
    EXPECT_FLOAT_EQ(me.progress, 386);
}

TEST_F(RaceLoop, LapsAreTimedFromTheSignalAndBackingOverTheLineGainsNothing) {
    s.Ring();
    RaceManager* rm = race.Build(0, 3);
    race.Go();
    Racer& me = race.Player();  // alone: slot 0, three points behind the line
    ASSERT_FLOAT_EQ(me.progress, -3);
    race.Drive(me, 3, 0.5f);  // onto the line: lap 0 begins, no lap time yet
    EXPECT_EQ(me.lap, 0);
    EXPECT_FLOAT_EQ(me.lastLap, 0);
    race.Drive(me, -2, 0.5f);  // back over the line
    EXPECT_FLOAT_EQ(me.progress, -2);
    // Rounding down matters below zero: -2 / 440 gives lap -1, not 0. The highest lap reached is
    // kept apart in maxLap, so crossing the line again does not count as a new lap.
    EXPECT_EQ(me.lap, -1);
    EXPECT_EQ(me.maxLap, 0);
    race.Drive(me, 2, 0.5f);  // over it again: nothing new
    EXPECT_EQ(me.maxLap, 0);
    EXPECT_FLOAT_EQ(me.lapStart, 0) << "lap 0 starts the clock at the signal, not at the line";
    EXPECT_TRUE(race.hud.banners.empty());

    race.Drive(me, 440, 0.1f);  // a whole lap
    EXPECT_EQ(me.lap, 1);
    // 1.5 + 1 + 1 + 44 = 47.5 s, the time the banner shows below.
    EXPECT_NEAR(me.lastLap, 3 * 0.5f + 2 * 0.5f + 2 * 0.5f + 440 * 0.1f, 1e-3f)
        << "includes the run from the grid";
    EXPECT_FLOAT_EQ(me.bestLap, me.lastLap);
    ASSERT_EQ(race.hud.banners.size(), 1u);
    // The banner names the lap that is starting, while its time is that of the lap just done.
    EXPECT_EQ(race.hud.banners[0].lap, 2);
    EXPECT_EQ(race.hud.banners[0].total, 3);
    EXPECT_EQ(race.hud.banners[0].time, "00:47.5");
    EXPECT_FLOAT_EQ(race.hud.best, me.lastLap);
    EXPECT_FLOAT_EQ(s.e.prefs.GetFloat("BestLap"), me.lastLap) << "an all-time best is stored";

    // 440 ticks of 0.09 s make 39.6 s, which beats the 47.5 s of the first lap.
    race.Drive(me, 440, 0.09f);
    EXPECT_EQ(race.hud.banners.back().lap, 3);
    EXPECT_NEAR(me.bestLap, 440 * 0.09f, 1e-3f);
    race.Drive(me, 440, 0.2f);  // the last lap: finished, no banner
    EXPECT_EQ(race.hud.banners.size(), 2u);
    EXPECT_NEAR(me.bestLap, 440 * 0.09f, 1e-3f) << "a slower lap keeps the best";
    EXPECT_TRUE(me.finished);
    EXPECT_EQ(rm->state, RaceManager::State::Finished);
}

TEST_F(RaceLoop, WithoutAStoredBestTheHudShowsNoBestUntilALapIsDone) {
    s.Ring();
    race.Build(0, 2);
    race.Go();
    race.Drive(race.Player(), 10);
    // -1 stands for no best time, since 0 could be read as a time.
    EXPECT_FLOAT_EQ(race.hud.best, -1);
}

TEST_F(RaceLoop, AStoredBestIsShownFromTheStart) {
    s.Ring();
    s.e.prefs.SetFloat("BestLap", 61.5f);
    race.Build(0, 2);
    race.Go();
    race.Drive(race.Player(), 1);
    EXPECT_FLOAT_EQ(race.hud.best, 61.5f);
}

// A rival is counted ahead of the player only if strictly better, so ties go to the player. No
// tick runs here: the positions come straight from the fields set by hand.
TEST_F(RaceLoop, EqualProgressOrEqualFinishTimesLeaveThePlayerInFront) {
    s.Ring();
    RaceManager* rm = race.Build(3, 1);
    race.Go();
    Racer& me = race.Player();
    for (Racer& r : rm->racers) {
        r.progress = 50;
        r.idx = 62;
    }
    EXPECT_EQ(rm->PlayerPosition(), 1);
    rm->racers[1].progress = 51;
    EXPECT_EQ(rm->PlayerPosition(), 2);
    rm->racers[0].finished = true;  // a finished car is ahead of any progress
    rm->racers[0].finishTime = 90;
    // Two rivals are ahead: racer 0 because it has finished and racer 1 with progress 51 against
    // 50.
    EXPECT_EQ(rm->PlayerPosition(), 3);

    // Finished: only earlier finish times count.
    me.finished = true;
    me.finishTime = 90;
    // Racer 0 ties at 90 s and racer 1, though further along than the player's 50, has not
    // finished, so neither counts.
    EXPECT_EQ(rm->PlayerPosition(), 1);
    rm->racers[2].finished = true;
    rm->racers[2].finishTime = 89.9f;
    EXPECT_EQ(rm->PlayerPosition(), 2);
}

TEST_F(RaceLoop, TheFinishOrderPutsThePlayerFirstOnATieInTimeAndInProgress) {
    s.Ring();
    RaceManager* rm = race.Build(3, 1);
    race.Go();
    // Opponent 0 finishes at the very moment the player does; the other two are tied in progress.
    rm->racers[0].finished = true;
    // The race clock still stands at 0 after Go, and the last step below uses a tick of zero
    // length, so the player finishes at exactly this time.
    rm->racers[0].finishTime = 0;
    rm->racers[1].progress = rm->racers[2].progress = 200;
    Racer& me = race.Player();
    me.idx = (12 + 439) % 440;
    me.progress = 439;
    me.lap = me.maxLap = 0;
    race.Put(me, me.idx);
    race.Drive(me, 1, 0);
    ASSERT_EQ(race.results.size(), 1u);
    const RaceResult& res = *race.results[0];
    EXPECT_EQ(res.position, 1);
    // The places are indexed by driver: entry 9 is the player's and 0 to 2 are the three
    // opponents'.
    EXPECT_EQ(res.driverPlaces[9], 1);
    EXPECT_EQ(res.driverPlaces[0], 2);
    EXPECT_EQ(res.driverPlaces[1], 3) << "ties keep grid order";
    EXPECT_EQ(res.driverPlaces[2], 4);
    EXPECT_EQ(res.driverPlaces[3], 10) << "drivers not in the race keep 10";
}

TEST_F(RaceLoop, GoingTheWrongWayWarnsAfterOneAndAHalfSecondsThenEveryNineTenths) {
    s.Ring();
    race.Build(0, 2);
    race.Go();
    Racer& me = race.Player();
    race.Drive(me, 30);  // under way
    race.hud.flashes.clear();
    // The first warning falls due at about 1.5 s and the next two near 2.4 and 3.3 s, each rounded
    // up to a frame. A fourth would need about 4.2 s, so 4 s gives three.
    for (int i = 0; i < 40; ++i) race.Drive(me, -1, 0.1f);  // 4 s backwards
    std::vector<float> at;
    for (const auto& f : race.hud.flashes) {
        EXPECT_EQ(f.text, "TERS YÖN!");
        EXPECT_FLOAT_EQ(f.seconds, 0.5f);
        at.push_back(f.at);
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[1] - at[0], 1.0f, 0.11f);  // 0.9 s, in whole frames of 0.1 s
    race.Drive(me, 1, 0.1f);                  // forward again: the timer restarts
    EXPECT_FLOAT_EQ(race.rm->wrongWay, 0);
}

// The car slides backwards along the ring at road speeds, frame by frame at 60 a second, with the
// velocity that goes with its motion: most frames do not reach the next route point.
TEST_F(RaceLoop, ReversingAtRoadSpeedWarnsAfterOneAndAHalfSeconds) {
    s.Ring();
    race.Build(0, 2);
    race.Go();
    Racer& me = race.Player();
    race.Drive(me, 30);
    for (float kmh : {30.0f, 60.0f, 100.0f, 200.0f}) {
        race.hud.flashes.clear();
        race.rm->wrongWay = 0;
        CarController* car = me.car.Get();
        float along = float(me.idx);  // route points, fractional
        float start = race.rm->time;
        const float dt = 1.0f / 60;
        for (int f = 0; f < 150; ++f) {  // 2.5 s
            // Metres per frame over 4 m per point: about 0.03 points a frame at 30 km/h and 0.23
            // at 200 km/h. A timer fed only by index changes would see no movement in most frames.
            along -= kmh / 3.6f * dt / 4;
            // The car starts at point 39 and is taken back past point 0, so the position goes
            // negative. Rounding down keeps the fraction between 0 and 1: -0.3 gives point -1 and
            // 0.7, where a plain cast would give point 0 and -0.3.
            int i = int(std::floor(along));
            float t = along - float(i);
            engine::Vec3 p = glm::mix(s.route->Point(i), s.route->Point(i + 1), t);
            car->GetNode().SetPosition({p.x, 0.5f, p.z});
            car->Body()->SetVelocity(-kmh / 3.6f * s.route->Tangent(i));
            race.rm->Tick(dt);
        }
        ASSERT_FALSE(race.hud.flashes.empty()) << kmh << " km/h backwards shows no warning";
        EXPECT_EQ(race.hud.flashes[0].text, "TERS YÖN!");
        EXPECT_NEAR(race.hud.flashes[0].at - start, 1.5f, 0.05f) << kmh << " km/h";
        // Forward again at the same speed: the timer restarts at once.
        car->Body()->SetVelocity(kmh / 3.6f * s.route->Tangent(me.idx));
        // The car has not been moved since the last frame, so the change of velocity alone has to
        // clear the timer.
        race.rm->Tick(dt);
        EXPECT_FLOAT_EQ(race.rm->wrongWay, 0) << kmh << " km/h";
    }
}

TEST_F(RaceLoop, AResetPutsThePlayerOnePointBackAndDuringTheCountdownKeepsItHeld) {
    s.Ring();
    RaceManager* rm = race.Build(2, 2);
    Racer& me = race.Player();
    CarInput::ResetRequested = true;
    rm->Tick(0.01f);
    EXPECT_FALSE(CarInput::ResetRequested) << "the request is used up";
    // The wanted point is worked out from the index after the tick. Height is left out of the
    // distance, as only the place on the road matters here.
    Vec3 p = me.car.Get()->GetNode().Position(), want = s.route->Point(me.idx - 1);
    EXPECT_LT(std::hypot(p.x - want.x, p.z - want.z), 0.01f) << "on the centre line, one point back";
    EXPECT_FALSE(me.car.Get()->inputEnabled);
    EXPECT_EQ(me.car.Get()->Respawns(), 2);
}

TEST_F(RaceLoop, TheRubberBandMovesEachCruiseHalfwayToItsTargetEveryHalfSecond) {
    s.Ring();
    RaceManager* rm = race.Build(2, 2, 1);
    race.Go();
    Racer& ai = rm->racers[0];
    AIDriver& d = *ai.ai.Get();
    // 18 points of 4 m are the 72 m used for the factor below. The cars are not moved, so the gap
    // stays the same through the whole test.
    ai.progress = race.Player().progress - 18;  // 72 m behind the player
    rm->Tick(0.01f);                            // first racing frame: applies at once
    float f = RaceManager::RubberFactor(72, 1);
    // With a base of 100 km/h the target is 111.74, so the cruise goes to 105.87 now and to about
    // 108.8 at the next update. Moving halfway each time avoids a sudden change of speed.
    EXPECT_NEAR(d.cruiseKmh, ai.baseCruise + (f * ai.baseCruise - ai.baseCruise) * 0.5f, 1e-3f);
    float once = d.cruiseKmh;
    for (int i = 0; i < 40; ++i) rm->Tick(0.01f);  // 0.4 s: not yet again
    EXPECT_FLOAT_EQ(d.cruiseKmh, once);
    // 0.4 s plus 11 more ticks makes 0.51 s, just past the half second.
    for (int i = 0; i < 11; ++i) rm->Tick(0.01f);
    EXPECT_NEAR(d.cruiseKmh, once + (f * ai.baseCruise - once) * 0.5f, 1e-3f);
}

TEST_F(RaceLoop, TheTutorialShowsItsHintsAtTheirTimes) {
    s.Ring();
    GameSettings::ControlMode = 2;
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 0;
    cfg->laps = 1;
    cfg->tutorial = true;
    RaceManager* rm = race.Build(cfg);
    race.Go();
    // 1600 ticks of 0.05 s run for 80 s, well past the last hint at 62 s, so a ninth hint or a
    // repeat would be noticed.
    for (int i = 0; i < 80 * 20; ++i) rm->Tick(0.05f);
    ASSERT_EQ(race.hud.hints.size(), 8u);
    const float want[] = {0, 5, 13, 22, 32, 42, 52, 62};
    for (size_t i = 0; i < 8; ++i) {
        // Each hint can come up to one frame late and the next pause counts from there, so the
        // allowed error grows by one frame per hint.
        EXPECT_NEAR(race.hud.hints[i].at, want[i], 0.05f * (i + 1) + 1e-3f) << i;
        EXPECT_FLOAT_EQ(race.hud.hints[i].seconds, 6);
    }
    EXPECT_EQ(race.hud.hints[1].text, "Telefonu yana yatırarak dön");
}

TEST_F(RaceLoop, AnOrdinaryRaceShowsNoHints) {
    s.Ring();
    RaceManager* rm = race.Build(0, 1);
    race.Go();
    // Ten seconds would cover the tutorial's first two hints, at 0 and 5 s.
    for (int i = 0; i < 100; ++i) rm->Tick(0.1f);
    EXPECT_TRUE(race.hud.hints.empty());
}

// Adds nothing to the fixture; it gives the scoring tests a suite name of their own.
class RaceScoring : public RaceLoop {};

TEST_F(RaceScoring, AWinScoresTheCupPointsFastestLapAndTheProfile) {
    s.Ring();
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 2;
    cfg->laps = 1;
    cfg->stage = 4;
    RaceManager* rm = race.Build(cfg);
    race.Go();
    rm->sessionBonus = 3;
    rm->racers[0].bestLap = 50;  // slower than the player's lap below
    Racer& me = race.Player();
    // Behind two opponents the player starts at -9, so this is 448 points and stops at progress
    // 439, one point before the finish.
    race.Drive(me, 440 - int(me.progress) - 1, 0.1f);
    const float lap = rm->time + 0.1f;  // the race clock once the last point is reached
    race.Drive(me, 1, 0.1f);
    ASSERT_EQ(race.results.size(), 1u);
    const RaceResult& r = *race.results[0];
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.cup, 1);
    EXPECT_TRUE(r.fastestLap);
    EXPECT_EQ(r.positionPoints, 10);
    EXPECT_EQ(r.bonusPoints, 3);
    // 10 for the win, 3 from the session bonus and 1 for the fastest lap.
    EXPECT_EQ(r.points, 14);
    EXPECT_FLOAT_EQ(r.time, lap);
    EXPECT_FLOAT_EQ(r.bestLap, lap);
    EXPECT_FALSE(r.forfeited);
    EXPECT_EQ(Profile::Points(), 14);
    EXPECT_EQ(Profile::Races(), 1);
    EXPECT_EQ(Profile::Wins(), 1);
    EXPECT_EQ(Profile::Cups(1), 1);
    EXPECT_EQ(Profile::PlaceCount(1), 1);
    EXPECT_EQ(Profile::CarRaces(rm->PlayerCar()->Def().id), 1);
    auto scores = Profile::Scores(Stages::At(4).id);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_FLOAT_EQ(scores[0].time, lap);

    // The finish: helicopter-free here (no camera), every car parades at 42 km/h.
    EXPECT_TRUE(me.car.Get()->autoPark);
    // The player's own car is among these racers, so by now it must have been given a driver too.
    for (const Racer& x : rm->racers) {
        ASSERT_NE(x.ai.Get(), nullptr);
        EXPECT_TRUE(x.ai.Get()->parade);
        EXPECT_FLOAT_EQ(x.ai.Get()->cruiseKmh, 42);
    }
    // The result comes once; the loop keeps tracking the cars.
    race.Drive(me, 5);
    EXPECT_EQ(race.results.size(), 1u);
}

TEST_F(RaceScoring, FastestLapHoldsOnATieButNotAgainstAFasterLap) {
    s.Ring();
    for (float faster : {0.0f, 0.1f}) {
        RaceManager* rm = race.Build(1, 1);
        race.Go();
        Racer& me = race.Player();
        race.Drive(me, 440 - int(me.progress) - 1, 0.1f);
        // Set before the last step, because that step's tick finishes the race and scores it. The
        // player's lap will be the clock now plus one more tick of 0.1 s.
        rm->racers[0].bestLap = rm->time + 0.1f - faster;  // the player's lap, or a tenth better
        race.Drive(me, 1, 0.1f);
        ASSERT_FALSE(race.results.empty());
        const RaceResult& r = *race.results.back();
        EXPECT_EQ(r.fastestLap, faster == 0) << faster;
        EXPECT_EQ(r.points, 10 + (faster == 0 ? 1 : 0));
        // Destroying the manager and running a step clears it away before the next round builds
        // another in the same scene.
        s.e.Destroy(&rm->GetNode());
        s.Steps(1);
    }
}

TEST_F(RaceScoring, FinishingSecondOfTwoGivesSilver) {
    s.Ring();
    RaceManager* rm = race.Build(1, 1);
    race.Go();
    rm->racers[0].finished = true;
    rm->racers[0].finishTime = 1;
    // One opponent puts the player at -6, so this drives 446 points and finishes at 44.6 s, long
    // after the rival's 1 s.
    race.Drive(race.Player(), 440 - int(race.Player().progress), 0.1f);
    ASSERT_EQ(race.results.size(), 1u);
    EXPECT_EQ(race.results[0]->position, 2);
    EXPECT_EQ(race.results[0]->cup, 2);
    EXPECT_EQ(race.results[0]->positionPoints, 7);
    EXPECT_EQ(Profile::Wins(), 0);
    EXPECT_EQ(Profile::Cups(2), 1);
}

// The player leads with a full lap done, a session bonus and stunt points, so each thing a forfeit
// must withhold or take back has something to lose.
TEST_F(RaceScoring, AForfeitWithFiveRacersIsLastWithNothingEarned) {
    s.Ring();
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = 4;
    cfg->laps = 2;
    cfg->stage = 2;
    RaceManager* rm = race.Build(cfg);
    race.Go();
    Racer& me = race.Player();
    race.Drive(me, 460, 0.1f);  // one lap done, ahead of everyone
    ASSERT_GT(me.bestLap, 0);
    rm->sessionBonus = 4;
    // The callback writes the stunt score to the profile at once, during the race, which is why
    // the forfeit has to subtract it again.
    rm->PlayerCar()->onStunt(80, 1.5f, 0);
    ASSERT_EQ(Profile::StuntPoints(), 80);
    ASSERT_TRUE(rm->CanFinishLast());
    rm->FinishLast();
    ASSERT_EQ(race.results.size(), 1u);
    const RaceResult& r = *race.results[0];
    EXPECT_TRUE(r.forfeited);
    EXPECT_EQ(r.position, 5);
    EXPECT_EQ(r.cup, 0);
    EXPECT_EQ(r.points, 0);
    EXPECT_EQ(r.positionPoints, 0);
    EXPECT_EQ(r.bonusPoints, 0);
    EXPECT_FALSE(r.fastestLap);
    EXPECT_EQ(r.driverPlaces[9], 5);
    EXPECT_EQ(Profile::StuntPoints(), 0) << "the race's stunt points are taken back";
    EXPECT_TRUE(Profile::Scores(Stages::At(2).id).empty()) << "no best-lap entry";
    EXPECT_EQ(Profile::Races(), 1);
    EXPECT_EQ(Profile::Points(), 0);
    EXPECT_EQ(Profile::PlaceCount(5), 0) << "no career record";
    EXPECT_EQ(Profile::Wins(), 0);
    EXPECT_FLOAT_EQ(me.bestLap, 0);
    EXPECT_FALSE(rm->CanFinishLast());
    rm->FinishLast();  // a second time changes nothing
    EXPECT_EQ(race.results.size(), 1u);
}

// Last of one is also first. The win is counted from the place, while the cup and the points are
// withheld because of the forfeit.
TEST_F(RaceScoring, AForfeitAloneIsFirstAndStillCountsAWin) {
    s.Ring();
    RaceManager* rm = race.Build(0, 2);
    rm->FinishLast();  // during the countdown
    ASSERT_EQ(race.results.size(), 1u);
    const RaceResult& r = *race.results[0];
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.cup, 0);
    EXPECT_EQ(r.points, 0);
    EXPECT_FLOAT_EQ(r.bestLap, 0) << "no lap, no stored best";
    EXPECT_EQ(Profile::Wins(), 1);
    EXPECT_EQ(Profile::Races(), 1);
}

TEST_F(RaceScoring, DebugInfoTellsTheStatePlayerAndEveryOpponent) {
    s.Ring();
    RaceManager* rm = race.Build(2, 2);
    // Grid slots are three points apart, with the opponents at -3 and -6 and the player last at
    // -9. Lap -1 means the line has not been reached yet.
    EXPECT_EQ(rm->DebugInfo(), "Countdown player=0kmh progress=-9 lap=-1/2 pos=3 ai: 0kmh/-3 0kmh/-6");
    race.Go();
    race.Drive(race.Player(), 10);
    // Ten points on from -9 is 1, which is over the line and ahead of both opponents.
    EXPECT_EQ(rm->DebugInfo(), "Racing player=0kmh progress=1 lap=0/2 pos=1 ai: 0kmh/-3 0kmh/-6");
}

}  // namespace
