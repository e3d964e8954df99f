// The championship over a fresh preference store: settings and their ranges, the stage order and its
// repair, the races of a season, standings, scoring and titles, new seasons, and damaged stored values.
#include "progress/league.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "progress/profile.h"
#include "world/stages.h"

namespace {

// The League calls are static and take no store, so a test acts on them through the preferences of
// the engine held here. GoogleTest builds a new fixture for each test, which gives each one an
// empty profile and an empty list of warnings.
class LeagueTest : public ::testing::Test {
  protected:
    // Only warnings with the league's own prefix are collected, so the exact counts checked later
    // are not upset by lines from other parts of the engine.
    void SetUp() override {
        hook = engine::Log::AddHook([this](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Warning && line.starts_with("LEAGUE|"))
                warnings.emplace_back(line);
        });
    }
    // The hook's lambda holds a pointer to this fixture, so it has to go before the fixture is
    // destroyed.
    void TearDown() override { engine::Log::RemoveHook(hook); }
    engine::Prefs& P() { return e.prefs; }

    // Places of a race by driver number: the drivers listed finish in that order, everyone else 10th.
    std::vector<int> Places(std::initializer_list<int> finishers) {
        // The size comes from the running season, so call this after NewSeason when the field
        // changes. Places({3, 9}) in a field of ten gives driver 3 place 1, driver 9 place 2 and
        // the other eight place 10. The numbers listed must be below DriverCount(), because they
        // index the vector directly.
        std::vector<int> places(size_t(League::DriverCount()), 10);
        int place = 1;
        for (int d : finishers) places[size_t(d)] = place++;
        return places;
    }

    engine::Engine e;
    std::vector<std::string> warnings;
    int hook = -1;
};

// The running season and the settings for the next one are separate values with separate defaults:
// nine opponents race now, while ten are pending. Opponents take the numbers from 0 up and the
// player comes after them, so with nine opponents the player is driver 9.
TEST_F(LeagueTest, AFreshProfileRacesItsFirstSeasonOnTheDefaults) {
    EXPECT_EQ(League::Opponents(), 9);
    EXPECT_EQ(League::DriverCount(), 10);
    EXPECT_EQ(League::PlayerIndex(), 9);
    EXPECT_EQ(League::RaceCount(), 20);
    EXPECT_EQ(League::RaceIndex(), 0);
    EXPECT_EQ(League::Season(), 1);
    // Zero means there is no result yet, here for the rank of a finished season and below for a
    // driver's last place; real ranks and places start at 1.
    EXPECT_EQ(League::LastRank(), 0);
    EXPECT_EQ(League::Difficulty(), 1);
    EXPECT_EQ(League::PendingOpponents(), 10);
    EXPECT_EQ(League::PendingRaces(), 20);
    EXPECT_EQ(League::SeasonCar(), "");
    EXPECT_FALSE(League::SeasonOver());
    EXPECT_EQ(League::Points(9), 0);
    EXPECT_EQ(League::LastPlace(0), 0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LeagueTest, SettingsAreStoredWithinTheirRanges) {
    // A setter and its getter are held as plain function pointers, which works because the League
    // members are static.
    struct Case {
        void (*set)(int);
        int (*get)();
        const char* key;
        int asked, stored;
    };
    // Each setting is tried above its range, below it and inside it. The limits are 10 to 20
    // opponents, 13 to 20 races and difficulty 0 to 2, so asking for 25 opponents stores 20 and
    // asking for 3 stores 10.
    const Case cases[] = {
        {League::SetPendingOpponents, League::PendingOpponents, "league.opp", 25, 20},
        {League::SetPendingOpponents, League::PendingOpponents, "league.opp", 3, 10},
        {League::SetPendingOpponents, League::PendingOpponents, "league.opp", 14, 14},
        {League::SetPendingRaces, League::PendingRaces, "league.races", 5, 13},
        {League::SetPendingRaces, League::PendingRaces, "league.races", 21, 20},
        {League::SetPendingRaces, League::PendingRaces, "league.races", 17, 17},
        {League::SetDifficulty, League::Difficulty, "league.difficulty", -1, 0},
        {League::SetDifficulty, League::Difficulty, "league.difficulty", 3, 2},
        {League::SetDifficulty, League::Difficulty, "league.difficulty", 2, 2},
    };
    for (const Case& c : cases) {
        c.set(c.asked);
        // Reading the key directly shows that the value is limited when written, not merely when
        // read back. The fallback of -99 lies outside all three ranges, so a missing key cannot
        // pass for a stored one.
        EXPECT_EQ(P().GetInt(c.key, -99), c.stored) << c.key << " = " << c.asked;
        EXPECT_EQ(c.get(), c.stored) << c.key << " = " << c.asked;
    }
    // The next season's settings leave the running one alone.
    EXPECT_EQ(League::Opponents(), 9);
    EXPECT_EQ(League::RaceCount(), 20);
    // A request outside the range is simply limited; only a bad value already in the store counts
    // as damage and earns a warning.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LeagueTest, ANewOrderOpensInTheDesertAndHoldsEveryStageOnce) {
    const std::set<std::string> deserts(League::DesertStarts.begin(), League::DesertStarts.end());
    std::set<std::string> openers;
    // The order is random, so the rules are checked over many draws, and the openers are gathered
    // to show that the first stage varies.
    for (int round = 0; round < 60; ++round) {
        League::BuildOrder();
        std::vector<std::string> order = League::Order();
        // This stops the test before order[0] is read from a list that might be empty.
        ASSERT_EQ(order.size(), 20u);
        EXPECT_TRUE(deserts.count(order[0])) << order[0];
        openers.insert(order[0]);
        std::set<std::string> ids(order.begin(), order.end());
        // Twenty entries that make twenty distinct ids leave no room for a duplicate, and the loop
        // below then finds each catalogue stage among them.
        EXPECT_EQ(ids.size(), 20u);
        for (const StageDef& s : Stages::All) EXPECT_TRUE(ids.count(std::string(s.id))) << s.id;

        std::string joined;
        // The stored form is the ids in race order with a comma between them and none at either
        // end, so the order survives a restart as one string.
        for (const std::string& id : order) joined += (joined.empty() ? "" : ",") + id;
        EXPECT_EQ(P().GetString("lg.order"), joined);
    }
    EXPECT_GT(openers.size(), 2u) << "the opener is drawn, not fixed";
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LeagueTest, ADamagedOrOutdatedStoredOrderIsRedrawnWithOneLine) {
    std::vector<std::string> ids;
    for (const StageDef& s : Stages::All) ids.emplace_back(s.id);
    // Builds text in the stored format, so each damaged list differs from a sound one only by the
    // change made to it.
    auto join = [](std::vector<std::string> v) {
        std::string t;
        for (const std::string& id : v) t += (t.empty() ? "" : ",") + id;
        return t;
    };
    std::vector<std::string> twice = ids;
    // The count stays at 20 while one stage appears twice and another is gone, so a check of the
    // length alone would let this through.
    twice[7] = twice[3];
    std::vector<std::string> short19(ids.begin(), ids.end() - 1);
    // Twenty distinct entries again, which means that only a look-up in the catalogue can reject
    // this list.
    std::vector<std::string> renamed = ids;
    renamed[12] = "eskipist";  // a stage an older catalogue had
    std::vector<std::string> extra = ids;
    extra.push_back("kum");
    // The last two texts damage the format itself: one uses the wrong separator, and the other has
    // commas with nothing between them.
    const std::string damaged[] = {join(twice), join(short19), join(renamed),
                                   join(extra), "kum;sahra",   ",,,"};

    for (const std::string& text : damaged) {
        // The count is compared for each text on its own, so lines from the previous round must
        // not carry over.
        warnings.clear();
        P().SetString("lg.order", text);
        League::EnsureOrder();
        std::string repaired = P().GetString("lg.order");
        EXPECT_NE(repaired, text);
        std::vector<std::string> order = League::Order();
        EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), 20u) << text;
        // These two calls need the order as well. They must find the repaired one and neither draw
        // again nor log a second line.
        League::GetRace(4);
        League::StageIndexAt(11);
        EXPECT_EQ(P().GetString("lg.order"), repaired) << "repaired once, then kept";
        EXPECT_EQ(warnings.size(), 1u) << text;
    }

    // A sound stored order is used as it stands, blanks between the commas aside, and its stages are
    // the races of the season.
    warnings.clear();
    // The catalogue in reverse is a valid order that is easy to tell from a fresh draw, and it
    // makes the expected index simple: race i is run on catalogue stage 19 - i.
    std::vector<std::string> mine(ids.rbegin(), ids.rend());
    P().SetString("lg.order", "," + join(mine) + ",");
    EXPECT_EQ(League::Order(), mine);
    EXPECT_EQ(League::StageIndexAt(0), 19);
    EXPECT_EQ(League::StageIndexAt(19), 0);
    EXPECT_EQ(League::StageIndexAt(20), 19) << "race indices wrap";
    // Race -1 wraps to race 19, which the reversed order maps to stage 0.
    EXPECT_EQ(League::StageIndexAt(-1), 0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LeagueTest, RacesOfTheSeasonTakeLapsTimeOfDayAndWeatherFromTheirIndex) {
    // Written out as literals so that the rule is checked against fixed values. The entries follow
    // (2·i + ⌊i/5⌋) mod 4: race 5 gives 10 + 1 = 11, that is 3, and race 10 gives 20 + 2 = 22,
    // that is 2.
    const int tod[20] = {0, 2, 0, 2, 0, 3, 1, 3, 1, 3, 2, 0, 2, 0, 2, 1, 3, 1, 3, 1};
    for (int i = 0; i < 20; ++i) {
        League::Race r = League::GetRace(i);
        EXPECT_EQ(r.laps, i % 3 == 2 ? 3 : 2) << i;
        EXPECT_EQ(r.timeOfDay, tod[i]) << i;
        EXPECT_EQ(r.weather, League::WeatherPlan[size_t(i)]) << i;
        EXPECT_EQ(r.difficulty, 1) << i;
    }
    EXPECT_EQ(League::GetRace(2).laps, 3);
    EXPECT_EQ(League::GetRace(2).timeOfDay, 0);
    EXPECT_EQ(League::GetRace(5).laps, 3) << "every third race, counting from race 2, has three laps";
    EXPECT_EQ(League::GetRace(5).timeOfDay, 3);
    EXPECT_EQ(League::GetRace(8).weather, 3);
    // A negative index wraps like a positive one: -1 is race 19's weather and stage, and its
    // time of day follows the same rule, rounded down (2·(-1) + ⌊-1/5⌋ = -3, that is 1).
    EXPECT_EQ(League::GetRace(-1).weather, League::WeatherPlan[19]);
    EXPECT_EQ(League::GetRace(-1).stage, League::StageIndexAt(19));
    // Division that truncates towards zero would make -1/5 zero and the sum -2, which gives 2
    // instead of 1.
    EXPECT_EQ(League::GetRace(-1).timeOfDay, 1);

    // Difficulty takes effect in the running season at once, unlike the pending opponents and
    // races, which wait for NewSeason.
    League::SetDifficulty(2);
    EXPECT_EQ(League::GetRace(0).difficulty, 2);

    std::set<int> stages;
    for (int i = 0; i < League::RaceCount(); ++i) stages.insert(League::GetRace(i).stage);
    EXPECT_EQ(stages.size(), 20u) << "no stage repeats within a season";
}

TEST_F(LeagueTest, StandingsPutOpponentsAheadOfThePlayerOnEqualPoints) {
    P().SetInt("lg.pts9", 17);  // the player
    P().SetInt("lg.pts4", 17);
    P().SetInt("lg.pts2", 17);
    P().SetInt("lg.pts7", 30);
    P().SetInt("lg.pts0", 3);
    std::vector<int> s = League::Standings();
    // Points decide first and the lower driver number breaks a tie. Driver 7 leads with 30, then
    // 2, 4 and 9 share 17, then comes 0 with 3, and the drivers without points follow by number.
    // The player has the highest number and so comes last in any tie.
    const std::vector<int> expected{7, 2, 4, 9, 0, 1, 3, 5, 6, 8};
    EXPECT_EQ(s, expected);
    // The rank counts from 1, so the player at position 3 of the list is fourth.
    EXPECT_EQ(League::PlayerRank(), 4);
}

TEST_F(LeagueTest, SubmitScoresEveryDriverAndMovesTheSeasonOn) {
    // The player (9) wins with the fastest lap; 3 is second; 5 did not take part.
    std::vector<int> places = Places({9, 3, 0, 1, 2, 4, 6, 7, 8});
    places[5] = 10;
    // Submit returns what the player earned in this race: 10 for the win plus the 1 passed as the
    // bonus.
    EXPECT_EQ(League::Submit(places, 1), 11);
    EXPECT_EQ(League::Points(9), 11);
    EXPECT_EQ(League::Points(3), 7);
    EXPECT_EQ(League::Points(0), 5);
    EXPECT_EQ(League::Points(6), 1) << "seventh is the last place that scores";
    EXPECT_EQ(League::Points(7), 0);
    EXPECT_EQ(League::Points(5), 0);
    EXPECT_EQ(League::LastPlace(9), 1);
    EXPECT_EQ(League::LastPlace(5), 10);
    EXPECT_EQ(League::RaceIndex(), 1);
    EXPECT_EQ(League::PlayerRank(), 1);
    EXPECT_EQ(League::LastRank(), 0) << "the season is not over";

    // The bonus is the player's alone, and points add up over the season.
    EXPECT_EQ(League::Submit(Places({3, 9}), 1), 8);
    // Second place is worth 7 and the bonus adds 1, so the player goes from 11 to 19. Driver 3
    // gets 10 for the win on top of the earlier 7, without a bonus.
    EXPECT_EQ(League::Points(9), 19);
    EXPECT_EQ(League::Points(3), 17);
    EXPECT_EQ(League::RaceIndex(), 2);

    // Places handed in for fewer drivers than the field: the rest count as absent.
    std::vector<int> few{1, 2};
    // The list stops at driver 1, so the player, driver 9, has no entry and is given place 10 and
    // no points. Driver 0 wins and goes from 5 to 15.
    EXPECT_EQ(League::Submit(few, 0), 0);
    EXPECT_EQ(League::Points(0), 15);
    EXPECT_EQ(League::LastPlace(9), 10);
    EXPECT_EQ(League::RaceIndex(), 3);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LeagueTest, TheLastRaceDecidesTheRankAndOnlyTheChampionGetsATitle) {
    struct Case {
        bool playerWinsLast;
        int rank, titles;
    };
    for (Case c : {Case{true, 1, 1}, Case{false, 2, 0}}) {
        // Each case starts from an empty store, so the result of the first championship cannot
        // leak into the second.
        P().DeleteAll();
        League::SetPendingRaces(13);
        League::NewSeason();
        ASSERT_EQ(League::RaceCount(), 13);
        const int titles = Profile::LeagueTitles();
        // Read after NewSeason, because the player's number follows the size of the field: the ten
        // pending opponents make it 10 here, not 9.
        const int me = League::PlayerIndex();
        // Twelve races shared evenly between the player and driver 0, then the decider.
        for (int i = 0; i < 12; ++i) League::Submit(i % 2 ? Places({me, 0}) : Places({0, me}), 0);
        ASSERT_FALSE(League::SeasonOver());
        EXPECT_EQ(League::LastRank(), 0);
        // With six wins and six second places each, both drivers stand at 6·10 + 6·7 = 102. The
        // last race alone settles it, 112 against 109, and no bonus is passed that could tip the
        // balance.
        League::Submit(c.playerWinsLast ? Places({me, 0}) : Places({0, me}), 0);
        EXPECT_TRUE(League::SeasonOver());
        EXPECT_EQ(League::LastRank(), c.rank);
        EXPECT_EQ(P().GetInt("lg.lastrank"), c.rank);
        EXPECT_EQ(Profile::LeagueTitles(), titles + c.titles);

        // A race handed in after the end changes nothing: no second title, no fourteenth race.
        warnings.clear();
        int points = League::Points(me);
        // The season is over once the race index equals the race count. Submit then returns 0,
        // logs one warning and leaves the index at 13.
        EXPECT_EQ(League::Submit(Places({me}), 1), 0);
        EXPECT_EQ(League::RaceIndex(), 13);
        EXPECT_EQ(League::Points(me), points);
        EXPECT_EQ(Profile::LeagueTitles(), titles + c.titles);
        EXPECT_EQ(warnings.size(), 1u);
    }
}

TEST_F(LeagueTest, ANewSeasonTakesThePendingSettingsAndCountsOnlyPlayedSeasons) {
    // The car is chosen before NewSeason because that call takes the selected car as the season's
    // car.
    Profile::SetSelectedCar("Buggy");
    League::SetPendingOpponents(20);
    League::SetPendingRaces(15);
    League::NewSeason();
    EXPECT_EQ(League::Season(), 1) << "a season abandoned before its first race keeps its number";
    EXPECT_EQ(League::Opponents(), 20);
    EXPECT_EQ(League::DriverCount(), 21);
    EXPECT_EQ(League::RaceCount(), 15);
    EXPECT_EQ(League::SeasonCar(), "Buggy");
    EXPECT_EQ(League::RaceIndex(), 0);

    // The field is drawn from the pool, every name once.
    std::set<std::string> names;
    // With twenty opponents, drivers 0 to 19 have drawn names, and driver 20 is the player, whose
    // name comes from the profile.
    for (int i = 0; i < 20; ++i) {
        std::string n = League::NameOf(i);
        EXPECT_NE(std::find(League::NamePool.begin(), League::NamePool.end(), n), League::NamePool.end())
            << n;
        names.insert(n);
    }
    EXPECT_EQ(names.size(), 20u);
    Profile::SetPlayerName("AYŞE");
    EXPECT_EQ(League::NameOf(20), "AYŞE");
    EXPECT_EQ(League::NameOf(45), League::NamePool[5]) << "a number outside the field";

    // A season of 21 drivers ends; the next one has 11.
    for (int i = 0; i < 15; ++i) League::Submit(Places({20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10}), 0);
    ASSERT_TRUE(League::SeasonOver());
    const int lastRank = League::LastRank();
    ASSERT_EQ(lastRank, 1);
    // Going from 21 drivers to 11 leaves stored values for numbers 11 to 20 that the new season
    // does not use itself.
    League::SetPendingOpponents(10);
    League::NewSeason();
    EXPECT_EQ(League::Season(), 2);
    EXPECT_EQ(League::DriverCount(), 11);
    EXPECT_FALSE(League::SeasonOver());
    EXPECT_EQ(League::LastRank(), lastRank) << "the last season's rank stays until the next one ends";
    // The loop covers the old field of 21, not the new one of 11, since points left behind would
    // turn up again in a later, larger season. The fallback of -1 shows that zeros are really
    // stored and the keys are not just missing.
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(P().GetInt("lg.pts" + std::to_string(i), -1), 0) << "driver " << i;
        EXPECT_EQ(P().GetInt("lg.last" + std::to_string(i), -1), 0) << "driver " << i;
    }

    // One race in, a restart of the season still counts it as played.
    League::Submit(Places({10}), 0);
    // The submitted race has moved the index to 1, and that is what makes NewSeason raise the
    // number from 2 to 3.
    League::NewSeason();
    EXPECT_EQ(League::Season(), 3);
}

TEST_F(LeagueTest, TheSeasonCarIsFixedOnceAndTheFieldDrawnOnFirstUse) {
    Profile::SetSelectedCar("Dakar");
    League::LockSeasonCar();
    Profile::SetSelectedCar("Buggy");
    // The second call finds a car already locked and must keep it, so a change of car in
    // mid-season does not alter the season's car.
    League::LockSeasonCar();
    EXPECT_EQ(League::SeasonCar(), "Dakar");

    EXPECT_FALSE(P().Has("lg.n0"));
    // Asking for one name draws and stores the whole field, numbers 0 to 8, so later requests
    // agree with each other.
    std::string first = League::NameOf(3);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(P().Has("lg.n" + std::to_string(i))) << i;
    EXPECT_FALSE(P().Has("lg.n9")) << "the player has no drawn name";
    EXPECT_EQ(League::NameOf(3), first) << "drawn once, then kept";
}

TEST_F(LeagueTest, DamagedStoredValuesReadSafelyWithOneLineAndNothingIsLost) {
    struct Case {
        const char* key;
        int stored;
        int (*read)();
        int expected;
    };
    // Values outside the range are limited on reading, each to its nearest bound. The running
    // season accepts as few as 1 opponent, while the pending setting starts at 10, so -4 under
    // lg.opp reads as 1.
    const Case cases[] = {
        {"lg.opp", 500, League::Opponents, 20},
        {"lg.opp", -4, League::Opponents, 1},
        {"lg.races", 99, League::RaceCount, 20},
        {"lg.races", 2, League::RaceCount, 13},
        {"lg.race", -3, League::RaceIndex, 0},
        {"lg.season", 0, League::Season, 1},
        {"lg.lastrank", -2, League::LastRank, 0},
        {"league.difficulty", 7, League::Difficulty, 2},
        {"league.opp", 40, League::PendingOpponents, 20},
        {"league.races", 0, League::PendingRaces, 13},
    };
    for (const Case& c : cases) {
        engine::Engine fresh;  // damage is reported once per key and run
        std::vector<std::string> lines;
        // A separate hook and list for each case keep the count to the lines caused by this one
        // damaged key.
        int h = engine::Log::AddHook([&](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Warning && line.starts_with("LEAGUE|")) lines.emplace_back(line);
        });
        fresh.prefs.SetInt(c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored;
        // The same read again must give the same value without adding a line; the two calls below
        // try other ways into the same store.
        EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored;
        League::Standings();
        League::GetRace(0);
        // The hook writes to a list that lives only for this round, so it must be removed before
        // the round ends.
        engine::Log::RemoveHook(h);
        EXPECT_EQ(lines.size(), 1u) << c.key << " = " << c.stored;
        EXPECT_EQ(fresh.prefs.GetInt(c.key), c.stored) << "reading never writes over the stored value";
    }

    // Negative season points read as none, and the next race adds to that.
    warnings.clear();
    P().SetInt("lg.pts9", -40);
    EXPECT_EQ(League::Points(9), 0);
    // The race's 10 points are added to the value as read, 0, and not to the stored -40, which
    // would leave -30.
    EXPECT_EQ(League::Submit(Places({9}), 0), 10);
    EXPECT_EQ(League::Points(9), 10);

    // An empty opponent name draws the field again.
    League::NameOf(0);
    // The field was drawn by the call above, so a blank name here is damage and not a field still
    // waiting for its first draw.
    P().SetString("lg.n2", "");
    EXPECT_FALSE(League::NameOf(2).empty());
    // One line is for the negative points and one for the empty name.
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(LeagueTest, ASeasonNeverGoesBackwards) {
    // A damaged season number below 1 reads as 1, and a played season still moves it on.
    P().SetInt("lg.season", -6);
    // A submitted race marks the season as played, so NewSeason counts up from the value as read:
    // 1 becomes 2, where the stored -6 would have become -5.
    League::Submit(Places({9}), 0);
    League::NewSeason();
    EXPECT_EQ(League::Season(), 2);
    // A damaged race index below 0 is a fresh season: the number stays, and the next race is the first.
    P().SetInt("lg.race", -2);
    League::NewSeason();
    EXPECT_EQ(League::Season(), 2);
    EXPECT_EQ(League::RaceIndex(), 0);
    P().SetInt("lg.race", -2);
    // The step also starts from the index as read, so -2 counts as 0 and becomes 1, not -1.
    League::Submit(Places({9}), 0);
    EXPECT_EQ(League::RaceIndex(), 1);
}

}  // namespace
