// The car picture jobs of the smoke test: "-logoshot" (every car in three poses on a transparent
// background, for logos and store art) and "-tailshot", "-paintshot", "-hoodshot" (every car from
// behind at night with its brake lamps lit, painted, or from its bonnet; "-ortho" draws the rear
// views orthographically). Each writes raw pixel dumps and quits.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/routine.h"

class SmokeTest;
class CarController;

struct CarShots {
    static constexpr int LogoSize = 1600, LogoMsaa = 8;
    static constexpr float LogoFov = 26;
    static constexpr int TailWidth = 900, TailHeight = 560;
    static constexpr float TailFov = 34, HoodFov = 72, OrthoSize = 2;
    static constexpr engine::Vec3 Stand{0, 500, 0};  // where each car is pictured, far above the stage
    static constexpr engine::Vec3 HoodFallback{0, 1.6f, 1.1f};
    static constexpr int PaintBody = 3, PaintTrim = 0;

    // Whether the command line asks for one of these jobs.
    static bool LogoRequested();
    static bool TailRequested();

    static engine::Routine LogoJob(SmokeTest& smoke);
    static engine::Routine TailJob(SmokeTest& smoke);

    // The files of one car: out + "/logo_" + id + "_" + pose + ".rgba", out + "/tail_" + id + ".rgb" …
    static std::string LogoFile(const std::string& out, std::string_view id, int pose);
    static std::string TailFile(const std::string& out, std::string_view kind, std::string_view id);
    // The distance at which a sphere of that radius fills a view of that vertical field and aspect.
    static float FrameDistance(float radius, float fovDeg, float aspect);
};
