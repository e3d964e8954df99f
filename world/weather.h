// The race's weather: sunny, rain, fog or snow. It darkens and fogs the time of day's lighting, lowers
// the tyre grip, keeps falling rain or snow around the camera, plays the rain and lays road patches.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"

namespace engine {
class Camera;
class Engine;
class Node;
class ParticleSystem;
}  // namespace engine

struct Weather {
    enum Id { Sunny = 0, Rain = 1, Fog = 2, Snow = 3 };

    // Indexed by the weather id; shown in the free-race screen.
    static constexpr std::array<std::string_view, 4> Names{"GÜNEŞLİ", "YAĞMUR", "SİS", "KAR"};

    static inline int Current = Sunny;
    // Multipliers on every car's forward and sideways tyre grip, read when a car applies its stats.
    static inline float Grip = 1;
    static inline float GripSide = 1;
    // The "Rain" or "Snow" object holding the precipitation layers and the rain sound.
    static inline engine::Weak<engine::Node> fx;

    static constexpr int RainRate = 22050;
    static constexpr int RainSamples = 44100;  // a 2 s loop
    static constexpr int RainFade = 800;

    // Replaces any weather in force by w (clamped into 0..3), over the lighting the time of day left.
    static void Set(int w);
    // Back to sunny grip, without rain, snow, sound or road patches. The lighting stays as it is: the
    // next stage load applies the time of day again.
    static void Clear();
    // Live precipitation particles, -1 without precipitation (diagnostics).
    static int DebugParticles();

    // The emission scale of the precipitation: full above medium quality, 0.7 below.
    static float RateScale();
    // The rain loop's samples, -1..1, looping without a click.
    static std::vector<float> RainLoop();
    // Ends samples so that playing them in a loop has no seam: the first `fade` samples blend in from
    // the `fade` that were made past the end. `made` holds the loop's length plus fade samples.
    static std::vector<float> SeamlessLoop(const std::vector<float>& made, int fade);
};

// Keeps one precipitation layer ahead of and above the camera, further ahead and denser the faster
// the camera moves, so a fast car drives into the drops instead of out of them.
class WeatherFollow : public engine::Component {
  public:
    engine::Vec3 offset{0, 22, 18};  // y above the camera, z ahead of it
    engine::ParticleSystem* system = nullptr;
    float baseRate = 0;  // particles per second at rest
    engine::Weak<engine::Camera> cam;
    engine::Vec3 last{0};
    bool hasLast = false;
    float speed = 0;  // smoothed camera speed, m/s

    static constexpr float MaxSpeed = 80;
    static constexpr float Lead = 0.45f;  // s of travel the emitter runs ahead

  protected:
    void LateUpdate() override;
};
