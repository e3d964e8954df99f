// The rules every filled race result keeps, and the race-time text.
#include <gtest/gtest.h>

#include <vector>

#include "common/race_records.h"
#include "common/race_time.h"

namespace {

// Pins down by example what a race result holds and how it is scored: the defaults, who earns a
// cup, who has the fastest lap, how points add up and how a forfeit cancels them. The last tests
// fix the text of a standings line and of a race time, which share the same time format.
TEST(RaceRecords, FreshRecordsHaveTheirDefaults) {
    RaceResult r;
    EXPECT_EQ(r.driverPlaces.size(), 32u);
    for (int p : r.driverPlaces) EXPECT_EQ(p, 10);
    EXPECT_TRUE(r.standings.empty());
    RaceConfig c;
    EXPECT_EQ(c.laps, 2);
    EXPECT_EQ(c.aiCount, 3);
    EXPECT_EQ(c.timeOfDay, 2);
    EXPECT_TRUE(c.carId.empty());
}

TEST(RaceRecords, CupGoesToTheFirstThreeOfAtLeastTwoCarsUnlessForfeited) {
    struct Case {
        int position, count;
        bool forfeited;
        int cup;
    };
    // Position, number of cars, forfeited, expected cup. Second of two still earns a cup, and
    // position 0 means no place at all.
    const Case cases[] = {{1, 4, false, 1}, {2, 2, false, 2}, {3, 10, false, 3}, {4, 10, false, 0},
                          {1, 1, false, 0},  // time attack: alone on the stage
                          {1, 4, true, 0},   {0, 4, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RaceResult::CupFor(c.position, c.count, c.forfeited), c.cup)
            << c.position << "/" << c.count << (c.forfeited ? " forfeited" : "");
}

TEST(RaceRecords, FastestLapNeedsALapAndNoStrictlyFasterCar) {
    // The 0 is a car without a lap. Taken as a time it would beat everyone, so it has to be
    // skipped.
    const std::vector<float> others{41.0f, 0.0f, 40.5f};
    EXPECT_TRUE(RaceResult::IsFastestLap(40.1f, others, false));
    EXPECT_TRUE(RaceResult::IsFastestLap(40.5f, others, false));  // a tie counts as fastest
    EXPECT_FALSE(RaceResult::IsFastestLap(40.6f, others, false));
    EXPECT_FALSE(RaceResult::IsFastestLap(0.0f, {}, false));       // no lap driven
    EXPECT_FALSE(RaceResult::IsFastestLap(40.1f, others, true));
    // With no other lap to compare against, any lap of one's own is the fastest.
    EXPECT_TRUE(RaceResult::IsFastestLap(50.0f, std::vector<float>{0, 0}, false));
}

TEST(RaceRecords, ScoringAddsTheFastestLapAndAForfeitZeroesEveryReward) {
    RaceResult r;
    r.position = 2;
    r.count = 4;
    r.bestLap = 40.1f;
    r.positionPoints = 7;
    r.bonusPoints = 3;
    const std::vector<float> others{41.0f, 42.0f, 0.0f};
    r.Score(others);
    EXPECT_EQ(r.cup, 2);
    EXPECT_TRUE(r.fastestLap);
    // Place points, one for the fastest lap (40.1 against 41.0), and the bonus: 11.
    EXPECT_EQ(r.points, 7 + 1 + 3);

    // The same record is scored again, so the cup, the 11 points and the fastest lap from the
    // first call must be overwritten, not left standing.
    r.forfeited = true;
    r.position = 4;  // placed last by the race loop, and shown so
    r.Score(others);
    EXPECT_EQ(r.position, 4);
    EXPECT_EQ(r.cup, 0);
    EXPECT_EQ(r.points, 0);
    EXPECT_EQ(r.positionPoints, 0);
    EXPECT_EQ(r.bonusPoints, 0);
    EXPECT_FALSE(r.fastestLap);
}

TEST(RaceRecords, StandingLines) {
    EXPECT_EQ(RaceResult::StandingLine(1, "PILOT", true, 83.24f), "1.   PILOT   01:23.2");
    // An empty name is shown as a question mark.
    EXPECT_EQ(RaceResult::StandingLine(3, "", true, 90.0f), "3.   ?   01:30.0");
    // A driver who did not finish gets a word in place of the time, so the 0 is never printed.
    EXPECT_EQ(RaceResult::StandingLine(4, "ALİ", false, 0.0f), "4.   ALİ   ÇIKTI");
}

TEST(RaceTime, MinutesAndSecondsWithOneDecimal) {
    struct Case {
        float t;
        const char* text;
    };
    // The time is rounded to tenths first: 59.96 becomes 600 tenths and so 01:00.0, while 59.94
    // becomes 599. Negative times show as zero, and minutes may grow past two digits.
    const Case cases[] = {{0, "00:00.0"},       {600, "10:00.0"},       {83.24f, "01:23.2"},
                          {59.96f, "01:00.0"},  // rounds before splitting: never 00:60.0
                          {59.94f, "00:59.9"},  {6000, "100:00.0"},     {-3, "00:00.0"},
                          {5.05f, "00:05.1"}};
    for (const Case& c : cases) EXPECT_EQ(FormatRaceTime(c.t), c.text) << c.t;
}

}  // namespace
