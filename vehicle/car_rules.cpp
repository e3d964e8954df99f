// The car's arithmetic: kept free of nodes and physics so each rule reads as its formula.
#include "vehicle/car_rules.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "vehicle/roster.h"

namespace CarRules {

float MoveTowards(float a, float b, float step) {
    // Landing exactly on b prevents overshoot: from 2 towards 5 by 2 gives 4, then 5.
    if (std::abs(b - a) <= step) return b;
    return a + (b > a ? step : -step);
}

float RoundHalfEven(float v) {
    // std::nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    if (std::fegetround() == FE_TONEAREST) return std::nearbyint(v);
    float f = std::floor(v), d = v - f;
    if (d > 0.5f) return f + 1;
    if (d < 0.5f) return f;
    // Only exact halves get here: 2.5 has floor 2, which is even and stays, while 3.5 goes up to
    // 4.
    return std::fmod(f, 2.0f) == 0 ? f : f + 1;
}

float CrashSpeedFactor(float s) {
    // The lower limit takes over from about 23 m/s; at 10 m/s the car keeps 0.72.
    return std::clamp(1 - 0.028f * s, 0.35f, 0.92f);
}

GearboxSetup GearboxFor(const CarDef& def) {
    GearboxSetup g;
    g.gearCount = def.topSpeed > 150 ? 7 : (def.topSpeed > 128 ? 6 : 5);
    g.shiftLength = def.mass > 1900 ? 1.3f : (def.mass > 1400 ? 1.05f : 0.85f);
    // In double: the masses are whole numbers, and a float product would blur the fraction's last digits.
    double x = double(def.mass) * 0.0137;
    // The fraction varies the spread from car to car: mass 1300 gives 17.81, so 0.8 + 0.35 * 0.81,
    // about 1.08.
    g.gearSpread = float(0.8 + 0.35 * std::clamp(x - std::floor(x), 0.0, 1.0));
    return g;
}

int GearAt(float v, int gearCount, float spread) {
    int g = 0;
    for (int k = 1; k < gearCount; ++k) {
        // Thresholds rise with k for a positive spread, so the first one not exceeded ends the
        // search.
        if (!(v > std::pow(float(k) / float(gearCount), spread))) break;
        g = k;
    }
    return g;
}

int NextGear(float v, int current, int gearCount, float spread) {
    int g = GearAt(v, gearCount, spread);
    if (g >= current || current <= 0 || current >= gearCount) return g;
    float lo = std::pow(float(current) / float(gearCount), spread);
    // With 5 gears, spread 1 and current gear 3, the band starts at 0.6: v = 0.58 holds gear 3,
    // 0.56 drops to 2.
    return v > lo - DownshiftMargin ? current : g;
}

float GearFraction(float v, int gear, int gearCount, float spread) {
    float n = float(gearCount);
    float lo = gear == 0 ? 0.0f : std::pow(float(gear) / n, spread);
    // The top band ends just past 1, so full speed stays slightly below fraction 1.
    float hi = gear >= gearCount - 1 ? 1.01f : std::pow(float(gear + 1) / n, spread);
    if (hi == lo) return 0;
    return std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
}

float GearTorque(int gear, int gearCount, float f) {
    float top = gearCount > 1 ? std::clamp(float(gear) / float(gearCount - 1), 0.0f, 1.0f) : 0.0f;
    // Runs from 0.65 at the bottom of first gear to 0.18 at the top of the last.
    return (1.3f - 0.4f * top) * (1 - 0.6f * f) * 0.5f;
}

float ShiftCut(float k) {
    // The cube keeps torque low for most of the shift: halfway, only about 0.11 is left.
    float c = std::clamp(k * k * k, 0.0f, 1.0f);
    return 0.85f * c;
}

Stunt StuntFor(float airTime, float airAngleDeg) {
    Stunt s;
    if (!(airTime > StuntMinAir)) return s;
    s.turns = int(std::floor(std::max(0.0f, airAngleDeg) / 300));
    // An air time of 1.3 s with 700 degrees makes 2 turns and 7.8 + 20, rounded to 28 points.
    s.points = std::max(1, int(RoundHalfEven(airTime * 6 + float(s.turns) * 10)));
    return s;
}

float EngineWeight(const CarDef* def) {
    if (!def) return 1300;
    return def->engineMass > 0 ? def->engineMass : def->mass;
}

float EngineNorm(float weight) {
    return std::clamp((weight - 900) / 1300, 0.0f, 1.0f);
}

int EngineFundamental(float weight) {
    float m = EngineNorm(weight);
    // Rounding half the value and doubling it keeps the result even: weight 1300 gives 75.4, then
    // 76.
    return 2 * int(RoundHalfEven((92 - 54 * m) * 0.5f));
}

float EnginePitchScale(float weight) {
    // The floor of 600 keeps the divisor positive.
    return std::clamp(std::pow(1300 / std::max(weight, 600.0f), 0.4f), 0.8f, 1.25f);
}

float EngineVolumeFactor(const CarDef* def) {
    if (!def) return 1;
    return 0.9f + 0.35f * EngineNorm(EngineWeight(def));
}

int EngineTremolo(float weight) {
    // The switch falls at weight 1550, which itself still gives 13.
    return EngineNorm(weight) > 0.5f ? 7 : 13;
}

}  // namespace CarRules
