// The chase camera on the main camera: follows the player's car in one of five views, looks back while
// the look-back control is held, circles the car like a helicopter after the finish, and widens with
// speed, boost and the jump replay (which also slows the game).
#pragma once

#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"

namespace engine {
class Camera;
}
class CarController;

class FollowCamera : public engine::Component {
  public:
    struct Mode {
        std::string_view name;
        float distance;       // m behind the car
        float height;         // m above it
        float lookUp;         // m above the car's origin aimed at
        float lookAhead;      // m ahead of the car aimed at
        float fov;            // degrees at rest
        float fovFast;        // degrees at 125 km/h and above
        bool rigid;           // mounted on the car
        engine::Vec3 offset;  // a rigid view's place when the car has no model bounds
    };
    static constexpr std::array<Mode, 5> Modes{{
        {"YAKIN TAKİP", 6.8f, 4.4f, 1.2f, 9, 62, 68, false, {0, 0, 0}},
        {"UZAK TAKİP", 10.5f, 6.3f, 1.5f, 13, 60, 66, false, {0, 0, 0}},
        {"YUKARIDAN", 14, 12, 0, 16, 58, 63, false, {0, 0, 0}},
        {"KAPUT", 0, 0, 0, 0, 72, 88, true, {0, 1.6f, 1.1f}},
        {"HAVADAN", 12, 30, 0, 10, 55, 62, false, {0, 0, 0}},
    }};
    static constexpr int ModeCount = int(Modes.size());
    static constexpr const char* ModeKey = "CamMode";
    static constexpr float FastKmh = 125;
    static constexpr float LookBackFov = 66;
    static constexpr float HeliFov = 50;

    engine::Weak<CarController> car;
    bool heli = false;
    float heliAngle = 0;  // degrees
    float heliTime = 0;
    bool heliStarted = false;
    engine::Camera* cam = nullptr;
    engine::Vec3 heading = engine::kForward;
    int mode = 0;
    float cineBlend = 0;
    float boostFov = 0;
    bool slowed = false;

    void NextMode();
    const Mode& Current() const { return Modes[size_t(mode)]; }

    // What LateUpdate does, with the frame's scaled and real times (tests call it directly).
    void Place(float dt, float realDt);
    // Straight to the chase view behind the car, without easing in from wherever the camera was: the
    // race's first frame already looks down the grid.
    void Snap();

  protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;

  private:
    void Helicopter(const CarController& c, float dt);
    void LookBack(const CarController& c, float dt);
    void Chase(const CarController& c, float dt, float realDt);
    void ReplayBlend(float realDt);
    void MoveFov(float target, float fraction);
};
