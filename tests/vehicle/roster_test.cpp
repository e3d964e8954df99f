// The car catalogue: its order and stats, the unlock rules read from the profile, the lock card's
// texts, the lookups and the selected car's fallback.
#include "vehicle/roster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "progress/profile.h"

namespace {

// Holds the car catalogue to literal tables of what each rule, lock text and lookup must give. The
// Roster and Profile calls take no engine, so the profile they read has to come from the engine
// this fixture builds anew for each of its tests. Those tests write the profile first, through
// Have or through Profile, and query Roster afterwards. The plain CarCatalogue tests set up no
// profile and work on the catalogue itself and a seeded generator.
class RosterTest : public ::testing::Test {
  protected:
    void Have(int points, int stuntTotal, int titles) {
        e.prefs.SetInt("points", points);
        e.prefs.SetInt("stunt.total", stuntTotal);
        e.prefs.SetInt("titles", titles);
    }
    engine::Engine e;
};

TEST(CarCatalogue, SixteenCarsInOrderWithTheirStats) {
    ASSERT_EQ(Roster::All.size(), 16u);
    const char* ids[] = {"Dakar",        "Wrangler",  "Safari",    "Warthog",    "Pickup", "Buggy",
                         "MonsterTruck", "DuneBuggy", "RallyA",    "BajaBug",    "Trophy", "RaptorRunner",
                         "RallyB",       "GroupB",    "NeonRally", "FuturoRally"};
    // The cases further down show what the numbers select: 0 is open from the start, 1 asks for
    // points, 2 for the stunt total, 3 for titles and 4 for all three together.
    const int types[] = {0, 1, 1, 2, 1, 2, 1, 2, 1, 3, 4, 3, 2, 4, 4, 4};
    std::set<std::string_view> seen;
    for (size_t i = 0; i < Roster::All.size(); ++i) {
        const CarDef& c = Roster::All[i];
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(c.id, ids[i]);
        EXPECT_EQ(c.unlockType, types[i]);
        EXPECT_EQ(c.suspension, c.brake);
        EXPECT_TRUE(c.engineSound.empty());
        EXPECT_EQ(c.mass, std::round(c.mass)) << "masses are whole kilograms";
        EXPECT_TRUE(seen.insert(c.id).second);
        // The first car has no predecessor to compare with. From there on each step must be
        // strict, so two neighbours with equal torque, top speed or steering fail as well.
        if (i > 0) {
            EXPECT_GT(c.torque, Roster::All[i - 1].torque);
            EXPECT_GT(c.topSpeed, Roster::All[i - 1].topSpeed);
            EXPECT_LT(c.steer, Roster::All[i - 1].steer);
        }
    }
    const CarDef& dakar = Roster::All[0];
    EXPECT_EQ(dakar.name, "KUM FIRTINASI");
    EXPECT_FLOAT_EQ(dakar.topSpeed, 118);
    EXPECT_FLOAT_EQ(dakar.steer, 1.25f);
    EXPECT_FLOAT_EQ(dakar.mass, 1000);
    EXPECT_FLOAT_EQ(dakar.engineMass, 1300);
    const CarDef& futuro = Roster::All[15];
    EXPECT_EQ(futuro.name, "GELECEK RALLİSİ");
    EXPECT_FLOAT_EQ(futuro.torque, 1.9f);
    EXPECT_FLOAT_EQ(futuro.grip, 1.45f);
    EXPECT_FLOAT_EQ(futuro.brake, 1.4f);
    EXPECT_EQ(futuro.unlockValue, 1400);
    EXPECT_EQ(futuro.unlockStunt, 3000);
    EXPECT_EQ(futuro.unlockTitles, 6);
    EXPECT_EQ(Roster::Get("Buggy").name, "BOZKIR BUGGY'Sİ");
    EXPECT_EQ(Roster::Get("GroupB").name, "EFSANE 80'LER");

    CarDef fresh;
    EXPECT_FLOAT_EQ(fresh.topSpeed, 125);
    EXPECT_FLOAT_EQ(fresh.mass, 1300);
    EXPECT_FLOAT_EQ(fresh.engineMass, 0);
    EXPECT_EQ(fresh.unlockType, CarDef::Always);
    EXPECT_EQ(dakar.BakedResource(), "Cars/Dakar/Dakar_Baked");
}

TEST_F(RosterTest, CarsUnlockTheMomentTheProfileReachesTheirRule) {
    // Rows sit on both sides of a limit and overfill the values that must not count. Wrangler
    // stays locked at 39 points despite 5000 stunt points and 9 titles, then opens at exactly 40
    // with nothing else. Trophy misses one of its three needs per row before 800, 600 and 1 open
    // it.
    struct Case {
        const char* car;
        int points, stunt, titles;
        bool unlocked;
    } cases[] = {
        {"Dakar", 0, 0, 0, true},
        {"Wrangler", 39, 5000, 9, false},
        {"Wrangler", 40, 0, 0, true},
        {"Warthog", 5000, 149, 9, false},
        {"Warthog", 0, 150, 0, true},
        {"BajaBug", 5000, 5000, 0, false},
        {"BajaBug", 0, 0, 1, true},
        {"RaptorRunner", 0, 0, 1, false},
        {"Trophy", 5000, 5000, 0, false},
        {"Trophy", 799, 600, 1, false},
        {"Trophy", 800, 599, 1, false},
        {"Trophy", 800, 600, 1, true},
        {"FuturoRally", 1400, 3000, 5, false},
        {"FuturoRally", 1400, 3000, 6, true},
    };
    for (const Case& c : cases) {
        Have(c.points, c.stunt, c.titles);
        EXPECT_EQ(Roster::Get(c.car).IsUnlocked(), c.unlocked)
            << c.car << " with " << c.points << " / " << c.stunt << " / " << c.titles;
    }

    Have(0, 0, 0);
    for (int i = 0; i < Roster::Count; ++i)
        EXPECT_EQ(Roster::Unlocked(i), i == 0) << Roster::All[size_t(i)].id;
    // Indices just outside the catalogue, -1 and 16, must answer locked rather than read past the
    // table.
    EXPECT_FALSE(Roster::Unlocked(-1));
    EXPECT_FALSE(Roster::Unlocked(16));

    // The lifetime total counts, not what is left after spending.
    e.prefs.Delete("stunt.total");
    Profile::AddStunt(400);
    // Spending 390 of the 400 must succeed first, otherwise the check below would not tell earned
    // points from remaining ones.
    ASSERT_TRUE(Profile::SpendStunt(390));
    EXPECT_TRUE(Roster::Get("Buggy").IsUnlocked());
}

TEST_F(RosterTest, LockCardTextsAndProgress) {
    // These values fall short of every need in the table, so the progress texts show them
    // uncapped.
    Have(25, 120, 0);
    struct Case {
        const char* car;
        const char* text;
        const char* progress;
    } cases[] = {
        {"Dakar", "", ""},
        {"Wrangler", "40 PUAN", "25/40"},
        {"Warthog", "150 AKROBASİ PUANI", "120/150"},
        {"BajaBug", "1 DÜNYA ŞAMPİYONLUĞU", "0/1"},
        {"Trophy", "800 PUAN  ·  600 AKROBASİ PUANI  ·  1 DÜNYA ŞAMPİYONLUĞU", "25/800  ·  120/600  ·  0/1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Roster::Get(c.car).UnlockText(), c.text) << c.car;
        EXPECT_EQ(Roster::Get(c.car).UnlockProgress(), c.progress) << c.car;
    }
    Have(0, 0, 0);
    EXPECT_EQ(Roster::Get("Wrangler").UnlockProgress(), "0/40");
    // Each part is capped on its own: 5000 shows as 800 and 3 titles as 1, while 120 is below 600
    // and stays.
    Have(5000, 120, 3);
    EXPECT_EQ(Roster::Get("Trophy").UnlockProgress(), "800/800  ·  120/600  ·  1/1")
        << "have is capped at need";
    CarDef odd;
    odd.unlockType = 9;
    EXPECT_EQ(odd.UnlockText(), "");
    EXPECT_EQ(odd.UnlockProgress(), "");
    EXPECT_TRUE(odd.IsUnlocked()) << "an unknown rule locks nothing";
}

TEST_F(RosterTest, LookupsAndTheSelectedCarFallBackToDakar) {
    EXPECT_EQ(Roster::Get("NoSuchCar").id, "Dakar");
    EXPECT_EQ(Roster::Get("").id, "Dakar");
    EXPECT_EQ(Roster::Get("dakar").id, "Dakar") << "ids are matched exactly";
    // Comparing addresses proves that the lookup returns the catalogue's own entry and not a copy.
    EXPECT_EQ(&Roster::Get("RallyB"), &Roster::All[12]);

    EXPECT_EQ(Roster::Selected().id, "Dakar") << "a fresh profile";
    Profile::SetSelectedCar("NeonRally");
    EXPECT_EQ(Roster::Selected().id, "Dakar") << "a locked selection drives the first car";
    EXPECT_EQ(Profile::SelectedCar(), "NeonRally") << "and is not rewritten";
    // The stored choice takes effect as soon as its rule is met, without being selected again.
    Have(1100, 2000, 4);
    EXPECT_EQ(Roster::Selected().id, "NeonRally");
    Profile::SetSelectedCar("Retired");
    EXPECT_EQ(Roster::Selected().id, "Dakar");
}

TEST(CarCatalogue, RandomOpponentsAreAnyCarButTheExcludedOneFromOneDraw) {
    std::set<std::string_view> drawn;
    engine::Rng rng(7);
    for (int i = 0; i < 2000; ++i) {
        // Copying the generator before the call lets the test repeat the draw without disturbing
        // the one under test.
        engine::Rng twin = rng;  // the same draw, made by hand
        int k = twin.Range(0, 15);
        const CarDef& c = Roster::RandomOpponent(rng, "Safari");
        EXPECT_NE(c.id, "Safari");
        // Safari has index 2, so draws 0 and 1 keep their index and later ones move up by one: 2
        // gives car 3, and 14 gives car 15.
        EXPECT_EQ(c.id, Roster::All[size_t(k < 2 ? k : k + 1)].id);
        EXPECT_EQ(rng.Next(), twin.Next()) << "exactly one call of the generator";
        drawn.insert(c.id);
    }
    EXPECT_EQ(drawn.size(), 15u);
    engine::Rng any(3);
    // An id that matches no car excludes nothing, so all sixteen must turn up.
    std::set<std::string_view> all;
    for (int i = 0; i < 2000; ++i) all.insert(Roster::RandomOpponent(any, "nobody").id);
    EXPECT_EQ(all.size(), 16u);
}

}  // namespace
