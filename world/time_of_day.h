// The four lighting presets a race can be driven in (morning, noon, sunset, evening) and how one is
// put onto the loaded stage: sun, gradient ambient light, fog and sky.
#pragma once

#include <array>
#include <string_view>

#include "engine/core/color.h"
#include "engine/core/math.h"

namespace engine {
class Engine;
}

struct TimeOfDay {
    std::string_view name;  // shown in the free-race screen
    engine::Vec3 sunEuler;  // degrees: pitch, yaw, roll
    engine::Color sunColor;
    engine::Color fogColor;  // also the sky's ground colour
    engine::Color skyTint;
    engine::Color ambientSky, ambientEquator, ambientGround;
    float sunIntensity = 1;  // before the daytime factor
    float fogDensity = 0;    // exponential squared
    float exposure = 1;      // of the sky
    bool night = false;

    // Daylight is toned down so the sky and ambient do not wash the cars out; a night preset is
    // already as dark as it should be.
    static constexpr float DayFactor = 0.86f;

    // The night flag of the preset applied last: lamps go on and the renderer keeps per-pixel lights.
    static inline bool NightNow = false;

    // Indexed by RaceConfig::timeOfDay.
    static const std::array<TimeOfDay, 4> All;
    // An index out of range is clamped into the presets.
    static const TimeOfDay& At(int index);

    void Apply() const;
    void Apply(engine::Engine& e) const;

    // Rain and snow hide the sun disc and thin the air. That belongs to the loaded stage's sky: it
    // stays for later races there and goes when another stage is loaded. The weather calls this
    // before it changes them, so Apply can give them back on the next stage.
    static void KeepStageSky(engine::Engine& e);
    // A stage file that sets its own sky makes whatever was kept for the last stage stale: its values
    // must not be given back over the new stage's own.
    static void ForgetKeptSky();
};
