// The profile over a fresh preference store: defaults, the points and stunt economy, paints, the daily
// allowances on an injected date, career statistics, best-lap lists and upgrades.
#include "progress/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

using Score = Profile::Score;
using namespace std::chrono;

// Supplies a fresh store and a date that the test controls. The Profile calls are static, so
// anything set on Profile itself has to be undone after each test, while the stored values go away
// with the engine.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda reads the member on each call, so a test moves to another day simply by
        // assigning to it.
        Profile::localDate = [this] { return day; };
    }
    void TearDown() override {
        // The date source is static and outlives the fixture; left in place, it would read the
        // date of a destroyed object.
        Profile::localDate = nullptr;
        engine::Log::RemoveHook(hook);
    }
    engine::Prefs& P() { return e.prefs; }
    // Warnings are collected only from this call on, and whatever their source. Tests call it just
    // before the steps whose lines they count.
    void CatchWarnings() {
        hook = engine::Log::AddHook([this](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
        });
    }

    engine::Engine e;
    year_month_day day = year{2024} / March / 9;
    std::vector<std::string> warnings;
    int hook = -1;
};

TEST_F(ProfileTest, AFreshProfileReadsItsDefaults) {
    EXPECT_EQ(Profile::Balance(), 0);
    EXPECT_EQ(Profile::Points(), 0);
    EXPECT_EQ(Profile::StuntTotal(), 0);
    // The default name is supplied on reading and not stored, which is why HasName is still false
    // below.
    EXPECT_EQ(Profile::PlayerName(), "PİLOT");
    EXPECT_EQ(Profile::SelectedCar(), "Dakar");
    // A paint of -1 means that none was chosen, since 0 is a real paint index. Liveries have no
    // such value and start at 0.
    EXPECT_EQ(Profile::GetBodyPaint("Dakar"), -1);
    EXPECT_EQ(Profile::GetTrimPaint("Buggy"), -1);
    EXPECT_EQ(Profile::GetLivery("Dakar"), 0);
    EXPECT_EQ(Profile::BestPlace(), 0);
    EXPECT_EQ(Profile::ChestLeft(), 3);
    EXPECT_EQ(Profile::PaintAdLeft(), 5);
    EXPECT_FALSE(Profile::HasName());
    EXPECT_EQ(Profile::GetLevel("Dakar", Profile::Tires), 0);
    EXPECT_TRUE(Profile::Scores("kum").empty());
    EXPECT_EQ(Profile::DriveTime(), 0);

    Profile::SetPlayerName("ECE");
    Profile::SetSelectedCar("Buggy");
    EXPECT_TRUE(Profile::HasName());
    EXPECT_EQ(Profile::PlayerName(), "ECE");
    EXPECT_EQ(Profile::SelectedCar(), "Buggy");
}

TEST_F(ProfileTest, BalanceIsPointsLessSpentButNeverBelowZero) {
    struct Case {
        int points, spent, balance;
    } cases[] = {{100, 130, 0}, {100, 30, 70}, {0, 0, 0}, {45, 45, 0}};
    // Both keys are written directly to reach states such as 130 spent out of 100, where the plain
    // difference would be -30 and the balance must read 0.
    for (const Case& c : cases) {
        P().SetInt("points", c.points);
        P().SetInt("spent", c.spent);
        EXPECT_EQ(Profile::Balance(), c.balance) << c.points << " - " << c.spent;
    }
    P().SetInt("points", 10);
    P().SetInt("spent", 0);
    Profile::AddPoints(5);
    Profile::AddPoints(-50);  // the career's points only grow
    EXPECT_EQ(Profile::Points(), 15);
}

TEST_F(ProfileTest, StuntTotalsGrowWithStuntsAndCancelsNeverGoBelowZero) {
    // Only the spendable points are stored here, so the lifetime total has no key yet and falls
    // back to them.
    P().SetInt("stunt", 500);
    EXPECT_EQ(Profile::StuntTotal(), 500) << "a profile from before the total key reads its points";
    // The first addition has to carry that fallback into the new key: 500 + 10 = 510. Starting the
    // total from zero would store 10 and lose the earlier points.
    Profile::AddStunt(10);
    EXPECT_EQ(P().GetInt("stunt.total"), 510);
    EXPECT_EQ(P().GetInt("stunt"), 510);

    EXPECT_TRUE(Profile::SpendStunt(210));
    EXPECT_EQ(Profile::StuntPoints(), 300);
    EXPECT_EQ(Profile::StuntTotal(), 510) << "spending keeps the lifetime total";
    // The whole amount must be covered: 301 out of 300 is refused, and nothing is deducted.
    EXPECT_FALSE(Profile::SpendStunt(301));
    EXPECT_FALSE(Profile::SpendStunt(-100)) << "a negative spend would mint points";
    EXPECT_EQ(Profile::StuntPoints(), 300);

    Profile::CancelStunt(-5);
    EXPECT_EQ(Profile::StuntPoints(), 300);
    EXPECT_EQ(Profile::StuntTotal(), 510);
    // Unlike spending, a cancel lowers the lifetime total too, and both values stop at zero.
    Profile::CancelStunt(1000);
    EXPECT_EQ(P().GetInt("stunt"), 0);
    EXPECT_EQ(P().GetInt("stunt.total"), 0);

    P().SetInt("stunt", 40);
    P().SetInt("stunt.total", 900);
    // The two values are limited separately. The points fall from 40 to 0, while the total loses
    // the full 100 and not just the 40 that were there to take.
    Profile::CancelStunt(100);
    EXPECT_EQ(P().GetInt("stunt"), 0);
    EXPECT_EQ(P().GetInt("stunt.total"), 800);
}

TEST_F(ProfileTest, PaintsOpenAtTheirLifetimeThresholdAndStayOwned) {
    // The need is the threshold in lifetime points, and the cost is that same number while the
    // paint is locked and 0 once it is open. Body paint 3 needs 250, so a total of 249 costs 250
    // and a total of 250 costs 0.
    struct Case {
        const char* name;
        bool body;
        int index;
        int total;  // lifetime stunt points
        int need, cost;
        const char* owns;  // the ownership key written, or none
    } cases[] = {
        {"past the table uses its last entry", true, 20, 0, 1800, 1800, nullptr},
        {"free trim", false, 1, 0, 0, 0, nullptr},
        {"free body", true, 0, 0, 0, 0, nullptr},
        {"negative index", true, -3, 5000, 0, 0, nullptr},
        {"just reached", true, 3, 250, 250, 0, "own.b.3"},
        {"one short", true, 3, 249, 250, 250, nullptr},
        {"trim past the table", false, 9, 800, 800, 0, "own.t.9"},
        {"trim locked", false, 2, 1499, 1500, 1500, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ownership is stored, so a paint opened in one case would otherwise stay open in the
        // next.
        P().DeleteAll();
        P().SetInt("stunt.total", c.total);
        EXPECT_EQ(Profile::PaintNeed(c.body, c.index), c.need);
        // Asking for the cost also records ownership once the threshold is reached, so the key is
        // checked only after this call.
        EXPECT_EQ(Profile::PaintCost(c.body, c.index), c.cost);
        std::string key = (c.body ? "own.b." : "own.t.") + std::to_string(c.index);
        // Free paints and negative indices cost nothing but write no key, so a cost of 0 alone
        // does not mean that ownership was stored.
        EXPECT_EQ(P().Has(key), c.owns != nullptr);
        if (c.owns) {
            EXPECT_EQ(P().GetInt(c.owns), 1);
        }
    }

    // Owned once reached, for every car, even after a forfeit takes the stunt points back.
    P().DeleteAll();
    Profile::AddStunt(400);
    // Asked while the total is still 400, so the ownership is on record before the cancel below
    // brings the total to 0.
    EXPECT_EQ(Profile::PaintCost(true, 4), 0);
    Profile::CancelStunt(400);
    EXPECT_EQ(Profile::StuntTotal(), 0);
    EXPECT_EQ(Profile::PaintCost(true, 4), 0);
    EXPECT_EQ(Profile::PaintCost(true, 5), 500) << "a paint not reached before the cancel stays locked";

    // The arguments after the car are the body paint and then the trim paint.
    Profile::SetPaint("Buggy", 4, 1);
    Profile::SetLivery("Buggy", 2);
    EXPECT_EQ(Profile::GetBodyPaint("Buggy"), 4);
    EXPECT_EQ(Profile::GetTrimPaint("Buggy"), 1);
    EXPECT_EQ(Profile::GetLivery("Buggy"), 2);
    EXPECT_EQ(Profile::GetBodyPaint("Dakar"), -1) << "choices are per car";
}

TEST_F(ProfileTest, RecordedRacesCountPlacesSumsBestCarsAndTime) {
    // Place 14 goes into the counter for place 10, while the sum and the best place keep 14.
    Profile::RecordRace(14, "Dakar", 95.5f);
    EXPECT_EQ(Profile::PlaceCount(10), 1) << "places beyond 10 count as 10";
    // The reader limits its argument in the same way, so asking for 14 looks at the counter for
    // 10.
    EXPECT_EQ(Profile::PlaceCount(14), 1);
    EXPECT_EQ(Profile::PlaceSum(), 14) << "the sum keeps the real place";
    EXPECT_EQ(Profile::BestPlace(), 14);
    Profile::RecordRace(3, "Dakar", 80);
    EXPECT_EQ(Profile::BestPlace(), 3);
    Profile::RecordRace(5, "Buggy", -20);
    EXPECT_EQ(Profile::BestPlace(), 3) << "a worse place does not replace the best";
    // The places recorded so far are 14, 3 and 5.
    EXPECT_EQ(Profile::PlaceSum(), 22);
    EXPECT_EQ(Profile::PlaceCount(3), 1);
    EXPECT_EQ(Profile::PlaceCount(0), 0) << "place 0 reads the first place's count";
    EXPECT_EQ(Profile::CarRaces("Dakar"), 2);
    EXPECT_EQ(Profile::CarRaces("Buggy"), 1);
    EXPECT_FLOAT_EQ(Profile::DriveTime(), 175.5f) << "a negative race time adds nothing";

    // A place below 1 would read as "no best place yet" and lower the sum; it counts as first.
    CatchWarnings();
    // Both arguments are bad: the place is recorded as 1, raising the sum from 22 to 23, and the
    // time is left out. A NaN added to the running total would make it NaN for good.
    Profile::RecordRace(0, "Dakar", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Profile::BestPlace(), 1);
    EXPECT_EQ(Profile::PlaceCount(1), 1);
    EXPECT_EQ(Profile::PlaceSum(), 23);
    EXPECT_FLOAT_EQ(Profile::DriveTime(), 175.5f);
    // One line is for the place and one for the time. The earlier time of -20 came before the
    // warnings were being caught.
    EXPECT_EQ(warnings.size(), 2u);

    // Cups are counted separately by place, so two first cups and one third leave the second at 0.
    Profile::AddCup(1);
    Profile::AddCup(1);
    Profile::AddCup(3);
    Profile::AddWin();
    Profile::AddRace();
    Profile::AddTitle();
    EXPECT_EQ(Profile::Cups(1), 2);
    EXPECT_EQ(Profile::Cups(2), 0);
    EXPECT_EQ(Profile::Cups(3), 1);
    EXPECT_EQ(Profile::Wins(), 1);
    EXPECT_EQ(Profile::Races(), 1);
    EXPECT_EQ(Profile::LeagueTitles(), 1);
}

TEST_F(ProfileTest, DailyAllowancesCountOnTheLocalDateAndResetOnANewOne) {
    // The date is part of the key, with month and day padded to two digits, so each day has its
    // own counter.
    EXPECT_EQ(Profile::ChestKey(), "chest.20240309");
    EXPECT_EQ(Profile::PaintAdKey(), "paintad.20240309");
    for (int i = 0; i < 3; ++i) Profile::ChestOpened();
    for (int i = 0; i < 4; ++i) Profile::PaintAdWatched();
    EXPECT_EQ(Profile::ChestLeft(), 0);
    EXPECT_EQ(Profile::PaintAdLeft(), 1);
    // A chest pays 50 stunt points and an advert 20, so this comes to 150 + 80 = 230.
    EXPECT_EQ(Profile::StuntPoints(), 3 * 50 + 4 * 20);
    // This is the fourth chest against an allowance of three. The counter goes on to 4, and what
    // is left reads 0, not -1.
    Profile::ChestOpened();  // the callers check the allowance, not this
    EXPECT_EQ(Profile::ChestLeft(), 0) << "never below 0";

    // Nothing is cleared at midnight: the new date names a key that does not exist yet, so its
    // count starts at zero.
    day = year{2024} / March / 10;
    EXPECT_EQ(Profile::ChestLeft(), 3);
    EXPECT_EQ(Profile::PaintAdLeft(), 5);
    EXPECT_EQ(P().GetInt("chest.20240309"), 4) << "the old day's counter is kept";

    day = year{2025} / January / 1;
    EXPECT_EQ(Profile::ChestKey(), "chest.20250101");
    // The year is padded to four digits as well, which keeps the text at eight characters.
    EXPECT_EQ(Profile::DateText(year{987} / December / 31), "09871231");

    Profile::localDate = nullptr;  // the device's own date: eight digits, stable within a call
    std::string today = Profile::ChestKey();
    // The length must hold before the digits are examined from position 6, just after the prefix.
    ASSERT_EQ(today.size(), std::strlen("chest.") + 8);
    EXPECT_EQ(today.find_first_not_of("0123456789", 6), std::string::npos);
}

TEST_F(ProfileTest, BestLapListsSkipDamagedEntriesAndKeepTheEightFastest) {
    // A piece is a name, a bar and a time, closed by a semicolon. Empty pieces are ignored without
    // being counted; a piece with text but no name, no bar or no valid time counts as skipped.
    // Splitting at the last bar lets A|B|63 read as the name A|B.
    struct Case {
        const char* name;
        const char* stored;
        std::vector<Score> read;
        int skipped;
    } cases[] = {
        {"four pieces, two damaged",
         "ALİ|61.5;|70;VELİ|abc;AYŞE|75.25;",
         {{"ALİ", 61.5f}, {"AYŞE", 75.25f}},
         2},
        {"empty pieces and no bar", ";;NOBAR;CAN|59;;", {{"CAN", 59}}, 1},
        {"last bar splits", "A|B|63;", {{"A|B", 63}}, 0},
        {"exponent and blanks", "X|6.25e1;Y| 70.5 ;Z|+71;", {{"X", 62.5f}, {"Y", 70.5f}, {"Z", 71}}, 0},
        {"no number after the bar", "X|;Y|1.2.3;Z|7s;", {}, 3},
        {"not a lap time", "N|nan;I|inf;M|-3;O|0;", {}, 4},
        {"no closing semicolon", "EMRE|64.5", {{"EMRE", 64.5f}}, 0},
        {"nothing stored", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that the parser sets the count itself, even when it is 0.
        int skipped = -1;
        EXPECT_EQ(Profile::ParseScores(c.stored, &skipped), c.read);
        EXPECT_EQ(skipped, c.skipped);
    }

    // The next lap rewrites the list sorted and without the damaged pieces.
    P().SetString("hs.kum", "ALİ|61.5;|70;VELİ|abc;AYŞE|75.25;");
    CatchWarnings();
    EXPECT_EQ(Profile::Scores("kum").size(), 2u);
    // The list holds two damaged pieces but gives one warning, so the report is per list and not
    // per piece.
    EXPECT_EQ(warnings.size(), 1u);
    Profile::AddScore("kum", "ECE", 60.25f);
    EXPECT_EQ(P().GetString("hs.kum"), "ECE|60.25;ALİ|61.5;AYŞE|75.25;");

    // Eight are kept, fastest first; a slower ninth is dropped, a faster one pushes the slowest out.
    P().DeleteAll();
    // The times run from 70 for P0 down to 63 for P7, so each new lap is the fastest so far and P0
    // ends up last.
    for (int i = 0; i < 8; ++i) Profile::AddScore("kanyon", "P" + std::to_string(i), 70.0f - i);
    Profile::AddScore("kanyon", "SLOW", 90);
    std::vector<Score> s = Profile::Scores("kanyon");
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s.front(), (Score{"P7", 63}));
    EXPECT_EQ(s.back(), (Score{"P0", 70}));
    // With eight already kept, this lap removes P0 and its 70, which leaves P1 with 69 as the
    // slowest.
    Profile::AddScore("kanyon", "FAST", 50);
    s = Profile::Scores("kanyon");
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s.front(), (Score{"FAST", 50}));
    EXPECT_EQ(s.back(), (Score{"P1", 69}));

    // Names lose their separators; times of 0, below it or not a number are not laps.
    Profile::AddScore("kar", "A;B|C", 65);
    Profile::AddScore("kar", "ZERO", 0);
    Profile::AddScore("kar", "NEG", -4);
    Profile::AddScore("kar", "NAN", std::numeric_limits<float>::quiet_NaN());
    // The separators in the name become blanks. Stored as they were, A;B|C would split the entry
    // in two: a piece A without a bar, and a lap under the name B|C.
    EXPECT_EQ(P().GetString("hs.kar"), "A B C|65;");
}

TEST_F(ProfileTest, LapTimesAreStoredInTheShortestTextThatReadsBackExactly) {
    // The values include some with no exact binary form, such as 83.2 and 1/3, and some very small
    // or large ones whose text may need an exponent.
    const float times[] = {83.2f, 0.1f, 1.0f / 3, 123.456f, 59.999996f, 1e-7f, 3e6f, 61.5f};
    std::vector<Score> list;
    for (float t : times) list.push_back({"N", t});
    std::string text = Profile::FormatScores(list);
    std::vector<Score> back = Profile::ParseScores(text);
    // Equal sizes are required before the loop indexes both lists. The times are not in order, so
    // this also shows that neither formatting nor parsing sorts them.
    ASSERT_EQ(back.size(), list.size());
    // The comparison is made on the bytes of each float, because a tolerance would hide a last
    // digit lost in the text.
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(std::memcmp(&back[i].time, &list[i].time, sizeof(float)), 0) << text;
    Profile::AddScore("tuz", "ECE", 83.2f);
    EXPECT_EQ(P().GetString("hs.tuz"), "ECE|83.2;") << "not 83.19999694824219";
    EXPECT_EQ(Profile::FormatScores({{"A", 0.1f}, {"B", 59.999996f}}), "A|0.1;B|59.999996;");
}

TEST_F(ProfileTest, UpgradesCostByLevelAndStopAtTheTop) {
    // The key holds the car and then the number of the upgrade type, which is 1 for the
    // suspension.
    EXPECT_EQ(Profile::UpKey("Buggy", Profile::Suspension), "up.Buggy.1");
    const int costs[] = {8, 14, 22, 32, 45};
    // Levels outside the table use its nearest end, so -2 costs 8 like level 0, and 7 costs 45
    // like level 4.
    for (int level = -2; level <= 7; ++level)
        EXPECT_EQ(Profile::UpgradeCost(level), costs[std::clamp(level, 0, 4)]) << level;

    // Exactly the price of all five steps, so the last one succeeds only if each step was charged
    // at its own level.
    P().SetInt("points", 121);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Profile::TryUpgrade("Dakar", Profile::Engine)) << i;
    EXPECT_EQ(Profile::GetLevel("Dakar", Profile::Engine), 5);
    EXPECT_EQ(Profile::Spent(), 121) << "8 + 14 + 22 + 32 + 45";
    EXPECT_EQ(Profile::Balance(), 0);
    P().SetInt("points", 500);
    // The balance is 500 - 121 = 379, more than any step costs, so the refusal comes from the
    // level and not from the price.
    EXPECT_FALSE(Profile::TryUpgrade("Dakar", Profile::Engine)) << "at the top level";
    EXPECT_EQ(Profile::Spent(), 121);

    // Storing level 4 directly makes the next step the dearest one, at 45. The 121 already spent
    // on the other car still counts, because both cars draw on one balance.
    P().SetInt("up.Buggy.2", 4);
    P().SetInt("points", 121 + 44);
    EXPECT_FALSE(Profile::TryUpgrade("Buggy", Profile::Tires)) << "balance 44 is short of 45";
    P().SetInt("points", 121 + 45);
    EXPECT_TRUE(Profile::TryUpgrade("Buggy", Profile::Tires));
    EXPECT_EQ(Profile::Spent(), 166);
    EXPECT_EQ(Profile::GetLevel("Buggy", Profile::Tires), 5);
    EXPECT_EQ(Profile::GetLevel("Buggy", Profile::Engine), 0) << "levels are per car and type";
}

TEST_F(ProfileTest, DamagedStoredValuesReadAsSafeOnesWithOneWarningEach) {
    CatchWarnings();
    // Levels run from 0 to 5, so 9 reads as 5 and -2 as 0.
    P().SetInt("up.Dakar.0", 9);
    P().SetInt("up.Dakar.1", -2);
    P().SetInt("spent", -500);
    P().SetInt("points", 20);
    P().SetInt("paint.body.Dakar", -7);
    P().SetString("stunt", "lots");  // another type reads as absent
    EXPECT_EQ(Profile::GetLevel("Dakar", 0), 5);
    EXPECT_EQ(Profile::GetLevel("Dakar", 1), 0);
    // A repeated read of the same damaged key must not add to the count checked at the end.
    EXPECT_EQ(Profile::GetLevel("Dakar", 0), 5);
    // Subtracting the stored -500 as it stands would give a balance of 520.
    EXPECT_EQ(Profile::Balance(), 20) << "a negative spend does not add to the balance";
    EXPECT_EQ(Profile::GetBodyPaint("Dakar"), -1);
    EXPECT_EQ(Profile::StuntPoints(), 0);
    // The level reads as 5, the top, so there is nothing left to buy although 20 points would
    // cover a first step.
    EXPECT_FALSE(Profile::TryUpgrade("Dakar", 0));
    // The four are the two levels, the negative spend and the paint. The text under the stunt key
    // adds none, since a value of another type counts as absent.
    EXPECT_EQ(warnings.size(), 4u) << "one line per damaged key";
    EXPECT_EQ(P().GetInt("up.Dakar.0"), 9) << "reading does not rewrite what is stored";
}

TEST_F(ProfileTest, EveryChangeIsOnDiskWhenItReturns) {
    auto dir = std::filesystem::temp_directory_path() / "karvelo_profile_flush";
    // Files left by an interrupted run would already hold the keys, and the checks would then pass
    // without any write.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "prefs.db").string();
    ASSERT_TRUE(P().Open(path));
    // Each entry pairs a change with one key that it must leave in the file.
    struct Case {
        const char* key;
        std::function<void()> change;
    } cases[] = {
        {"points", [] { Profile::AddPoints(30); }},
        {"wins", [] { Profile::AddWin(); }},
        {"races", [] { Profile::AddRace(); }},
        {"titles", [] { Profile::AddTitle(); }},
        {"cup2", [] { Profile::AddCup(2); }},
        {"stunt.total", [] { Profile::AddStunt(300); }},
        {"stunt", [] { Profile::SpendStunt(5); }},
        {"own.b.2", [] { Profile::PaintCost(true, 2); }},
        {"own.t.4", [] { Profile::OwnPaint(false, 4); }},
        {"paint.trim.Dakar", [] { Profile::SetPaint("Dakar", 1, 2); }},
        {"livery.Dakar", [] { Profile::SetLivery("Dakar", 1); }},
        {"chest.20240309", [] { Profile::ChestOpened(); }},
        {"paintad.20240309", [] { Profile::PaintAdWatched(); }},
        {"career.time", [] { Profile::RecordRace(2, "Dakar", 30); }},
        {"player.name", [] { Profile::SetPlayerName("ECE"); }},
        {"car.selected", [] { Profile::SetSelectedCar("Buggy"); }},
        {"hs.kum", [] { Profile::AddScore("kum", "ECE", 61); }},
        {"up.Dakar.0", [] { Profile::TryUpgrade("Dakar", 0); }},
    };
    // The changes share one store and depend on their order. The 30 points of the first entry pay
    // the 8 for the upgrade in the last, and the 300 stunt points must be there before some are
    // spent and before body paint 2 can be recorded as owned.
    for (const Case& c : cases) {
        c.change();
        // A new reader is opened on the same file while the first store is still using it, so it
        // sees what has been written out and not what the first one holds in memory.
        engine::Prefs reader;
        ASSERT_TRUE(reader.Open(path)) << "after the change of " << c.key;
        EXPECT_TRUE(reader.Has(c.key)) << c.key;
    }
    // The store is moved off the file before the directory is removed, because some platforms
    // refuse to delete a file that is still open.
    P().Open(":memory:");
    std::filesystem::remove_all(dir);
}

}  // namespace
