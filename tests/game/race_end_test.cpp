// The race end's rules: the podium title and line-up, and which races show an interstitial first.
#include <gtest/gtest.h>

#include "common/race_records.h"
#include "game/game_flow.h"

namespace {

// Checks three static rules of GameFlow on hand-made configs and results, with no engine running:
// the ceremony's title, who stands on the podium, and when an interstitial is due.
TEST(RaceEnd, TheTitleFollowsThePlace) {
    EXPECT_STREQ(GameFlow::PodiumHead(1), "BİRİNCİ OLDUN!");
    EXPECT_STREQ(GameFlow::PodiumHead(2), "İKİNCİ OLDUN!");
    EXPECT_STREQ(GameFlow::PodiumHead(3), "ÜÇÜNCÜ OLDUN!");
    EXPECT_STREQ(GameFlow::PodiumHead(4), "PODYUM") << "fourth still sees the ceremony";
}

TEST(RaceEnd, ThePodiumHoldsOnlyThePlacesThatExist) {
    RaceResult r;
    r.driverPlaces[5] = 1;
    r.driverPlaces[2] = 2;
    // The index is the driver and the value the place, so drivers 5 and 2 come out in order of
    // place; with nobody third the list is shorter.
    EXPECT_EQ(GameFlow::PodiumTop(r), (std::vector<int>{5, 2}));
    r.driverPlaces[0] = 3;
    r.driverPlaces[7] = 3;  // the first index holding the place
    EXPECT_EQ(GameFlow::PodiumTop(r), (std::vector<int>{5, 2, 0}));
}

TEST(RaceEnd, EveryThirdRaceShowsAnInterstitialButNeverTrainingOrLan) {
    RaceConfig plain, training;
    training.tutorial = true;
    RaceResult r, lan;
    lan.net = true;
    struct Case {
        const RaceConfig* cfg;
        const RaceResult* res;
        int races;
        bool due;
    } cases[] = {
        {&plain, &r, 1, false}, {&plain, &r, 2, false}, {&plain, &r, 3, true},  {&plain, &r, 6, true},
        {&plain, &r, 7, false}, {&training, &r, 3, false}, {&plain, &lan, 3, false}, {nullptr, &r, 9, true},
        {&plain, &r, 0, false},
    };
    // Zero races is not due although 0 divides by 3, and a null config counts as an ordinary race.
    for (const Case& c : cases)
        EXPECT_EQ(GameFlow::InterstitialDue(c.cfg, *c.res, c.races), c.due) << "races=" << c.races;
}

}  // namespace
