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
    // The automatic render scale (see RenderScaleGovernor): on unless a picture job needs the same
    // pixels every run; sceneScale is where it stands, the 3D scene's share of the target's size.
    bool autoRenderScale = true;
    float sceneScale = 1;
    float masterVolume = 1;       // 0..1
    ShadowMode shadows = ShadowMode::HardAndSoft;
    ShadowResolution shadowResolution = ShadowResolution::High;
    int shadowCascades = 2;
    int antiAliasing = 2;         // multi-sample count, 0 = off
    float shadowDistance = 100;   // m
    bool anisotropicFiltering = true;
    float lodBias = 1.2f;
    int pixelLightCount = 4;
    // Particles pause while no camera sees them (and never run headless); tests that count particles
    // with nothing drawing turn this on to simulate every effect every frame.
    bool simulateUnseenEffects = false;
    // The UI lays out only when something reads it (a tap's hit test, a script finding a button)
    // instead of after every frame: -headless runs, where nothing shows it.
    bool layoutOnDemand = false;

    // How far distance-limited detail (props, far copies) reaches, as a share of its full distance:
    // the highest quality's bias (1.2) keeps all of it, the lower ones (0.4, 0.55) about half.
    float DistanceScale() const {
        float s = lodBias / 1.2f;
        return s < 0.5f ? 0.5f : s > 1.0f ? 1.0f : s;
    }
};

struct PhysicsSettings {
    int solverIterations = 12;
    int velocityIterations = 4;
};

}  // namespace engine
