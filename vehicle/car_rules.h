// The car's arithmetic that needs no scene: step limits, crash speed factors, the gearbox table and its
// torque curve, stunt scores and the engine voice's numbers. CarController calls these every step.
#pragma once

#include <string_view>

struct CarDef;

namespace CarRules {

// b when |b - a| <= step, otherwise a moved by step towards b.
float MoveTowards(float a, float b, float step);
// Rounds to the nearest integer, halves to the even one.
float RoundHalfEven(float v);

// The share of its speed a car keeps after hitting an obstacle at s m/s.
inline constexpr float CrashMinSpeed = 3;      // m/s: slower knocks change nothing
inline constexpr float CrashInterval = 0.25f;  // s between two counted crashes
float CrashSpeedFactor(float s);

struct GearboxSetup {
    int gearCount = 6;
    float shiftLength = 0.4f;  // s
    float gearSpread = 0.85f;
};
GearboxSetup GearboxFor(const CarDef& def);

// The gear for v = speed / cap (0..1): how many of the thresholds (k / n)^p, k = 1 .. n - 1, v exceeds.
int GearAt(float v, int gearCount, float spread);
// The gear to be in, from the gear the box is in: up as soon as v passes a threshold, but down only
// once v has fallen DownshiftMargin below the current gear's band. Without that margin the torque cut
// of an upshift, slowing the car a touch, shifts it straight back down, over and over.
inline constexpr float DownshiftMargin = 0.03f;
int NextGear(float v, int current, int gearCount, float spread);
// Where v sits in gear g's band, 0 at its bottom and 1 at its top.
float GearFraction(float v, int gear, int gearCount, float spread);
// Torque factor of gear g at band fraction f, before any shift cut.
float GearTorque(int gear, int gearCount, float f);
// What is left of the torque k = 1 - shiftTimer / shiftLength into an upshift.
float ShiftCut(float k);

// A landed jump: points (0 when it scores nothing) and full turns, 300 degrees counting as one.
struct Stunt {
    int points = 0;
    int turns = 0;
};
inline constexpr float StuntMinAir = 0.5f;  // s: a jump must last longer than this to count
Stunt StuntFor(float airTime, float airAngleDeg);

// The engine voice: weight W, normalised weight m, fundamental, pitch scale and volume factor.
float EngineWeight(const CarDef* def);  // 1300 without a definition
float EngineNorm(float weight);
int EngineFundamental(float weight);          // even Hz, 92 light .. 38 heavy
float EnginePitchScale(float weight);         // 0.8 .. 1.25
float EngineVolumeFactor(const CarDef* def);  // 1 without a definition
int EngineTremolo(float weight);              // Hz

}  // namespace CarRules
