/*
 * Turns a race's outcome into cup, fastest lap and points, and words the LAN standings.
 */
#include "common/race_records.h"

#include "common/race_time.h"

RaceResult::Places RaceResult::NewPlaces() {
    Places p;
    p.fill(10);
    return p;
}

int RaceResult::CupFor(int position, int count, bool forfeited) {
    return (count >= 2 && position >= 1 && position <= 3 && !forfeited) ? position : 0;
}

bool RaceResult::IsFastestLap(float playerBest, std::span<const float> otherBests, bool forfeited) {
    // Written as a negated comparison so that a NaN lap is refused as well.
    if (forfeited || !(playerBest > 0)) return false;
    // Cars without a lap hold 0 and are skipped; an equal time leaves the player fastest.
    for (float b : otherBests)
        if (b > 0 && b < playerBest) return false;
    return true;
}

void RaceResult::Score(std::span<const float> otherBests) {
    if (forfeited) {
        cup = points = positionPoints = bonusPoints = 0;
        fastestLap = false;
        return;
    }
    cup = CupFor(position, count, false);
    fastestLap = IsFastestLap(bestLap, otherBests, false);
    // positionPoints and bonusPoints must be filled in first: 8 and 3 with the fastest lap make
    // 12.
    points = positionPoints + (fastestLap ? 1 : 0) + bonusPoints;
}

std::string RaceResult::StandingLine(int place, std::string_view name, bool finished, float time) {
    std::string line = std::to_string(place) + ".   ";
    line += name.empty() ? std::string_view("?") : name;
    line += "   ";
    line += finished ? FormatRaceTime(time) : std::string("ÇIKTI");
    return line;
}
