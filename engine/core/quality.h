// Engine-wide quality and frame settings. The game's settings push values here; the renderer, the
// audio device and the App loop read them each frame.
#pragma once

namespace engine {

enum class ShadowMode { Off, Hard, HardAndSoft };
enum class ShadowResolution { Low, Medium, High, VeryHigh };

struct QualitySettings {
    int targetFrameRate = 60;
    bool vSync = false;
    bool neverSleep = false;      // keep the screen on
    float resolutionScale = 1;    // of the native resolution
    float masterVolume = 1;       // 0..1
    ShadowMode shadows = ShadowMode::HardAndSoft;
    ShadowResolution shadowResolution = ShadowResolution::High;
    int shadowCascades = 2;
    int antiAliasing = 2;         // multi-sample count, 0 = off
    float shadowDistance = 100;   // m
    bool anisotropicFiltering = true;
    float lodBias = 1.2f;
    int pixelLightCount = 4;
};

struct PhysicsSettings {
    int solverIterations = 12;
    int velocityIterations = 4;
};

}  // namespace engine
