// The two clocks. Real (unscaled) time drives menus, fades and timers; game time is scaled and drives
// physics, which runs in fixed steps from an accumulator.
#pragma once

#include <cstdint>

namespace engine {

struct Time {
    // Settings.
    float timeScale = 1;
    float fixedDelta = 0.01f;
    float maxDelta = 0.1f;     // a longer frame advances game time by at most this (at time scale 1)
    int maxStepsPerFrame = 10; // fixed steps beyond this are dropped, so a slow frame cannot snowball
    float fastClock = 0;       // > 0: every frame advances exactly this much, whatever the wall clock says

    // Read by everyone; written by Advance.
    double realTime = 0;
    double gameTime = 0;
    double fixedTime = 0;
    float realDelta = 0;
    float gameDelta = 0;
    uint64_t frameCount = 0;
    int stepsThisFrame = 0;

    // Starts a frame that took wallDelta seconds of wall clock; returns the fixed steps to run.
    int Advance(float wallDelta);

private:
    double accumulator_ = 0;
};

}  // namespace engine

namespace engine {

// CPU and GPU time of the last frame, where the back end can measure them.
struct FrameTiming {
    double cpuMs = 0;
    double gpuMs = 0;
};

}  // namespace engine
