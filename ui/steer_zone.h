// The on-screen steering of the HUD: a touch area that steers by turning a wheel image about its
// centre (angular) or by dragging sideways, into CarInput::WheelSteer.
#pragma once

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/ui/ui_types.h"

namespace engine {
class Image;
}

class SteerZone : public engine::Component,
                  public engine::PointerDownHandler,
                  public engine::DragHandler,
                  public engine::PointerUpHandler {
  public:
    static constexpr float LockDegrees = 100;  // wheel turn for full lock
    static constexpr float LockPixels = 220;   // sideways drag for full lock

    engine::Weak<engine::Image> wheel;  // none: drag steering only
    bool angular = false;
    engine::Vec2 startPos{0};  // screen point where the touch began
    float startAngle = 0;      // degrees

    // Degrees of the screen point around the wheel's centre on screen (or around startPos without a
    // wheel), counter-clockwise from the right.
    float AngleOf(engine::Vec2 screen) const;
    // Centres the steering and turns the wheel back upright.
    void Release();

    void OnPointerDown(engine::PointerEvent& e) override;
    void OnDrag(engine::PointerEvent& e) override;
    void OnPointerUp(engine::PointerEvent& e) override;
    bool UseDragThreshold() const override { return false; }

  protected:
    void Awake() override;
    void OnDisable() override;

  private:
    void Turn(float steer);
};
