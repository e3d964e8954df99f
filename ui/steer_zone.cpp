// Steering from a finger on the zone: the wheel's turn since the touch began, or the sideways drag.
#include "ui/steer_zone.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_rect.h"
#include "vehicle/car_input.h"

namespace {
constexpr float kDegrees = 57.29577951f;
}

void SteerZone::Awake() {
    CarInput::Install(GetEngine());
}

float SteerZone::AngleOf(engine::Vec2 screen) const {
    engine::Vec2 centre = startPos;
    if (engine::Image* w = wheel.Get())
        if (engine::UiRect* r = w->Rect()) centre = r->LocalToScreen(r->GetRect().Center());
    const engine::Vec2 d = screen - centre;
    return std::atan2(d.y, d.x) * kDegrees;
}

void SteerZone::OnPointerDown(engine::PointerEvent& e) {
    // Stored before AngleOf runs, because AngleOf uses it as the centre when there is no wheel
    // rectangle.
    startPos = e.position;
    startAngle = AngleOf(e.position);
}

void SteerZone::OnDrag(engine::PointerEvent& e) {
    float steer;
    if (angular && wheel.Get()) {
        // The turn is brought into -180 to 180 degrees so that crossing atan2's seam stays a small
        // step: from 170 to -170 gives -340, then 20, a steer of -0.2.
        float delta = std::fmod(AngleOf(e.position) - startAngle, 360.0f);
        if (delta < 0) delta += 360;
        if (delta > 180) delta -= 360;
        // Clockwise (negative on screen) is to the right.
        steer = std::clamp(delta / -LockDegrees, -1.0f, 1.0f);
    } else {
        steer = std::clamp((e.position.x - startPos.x) / LockPixels, -1.0f, 1.0f);
    }
    // Clamping lets a NaN through; here it becomes straight ahead before CarInput or the wheel
    // image sees it.
    if (!std::isfinite(steer)) steer = 0;
    CarInput::WheelSteer = steer;
    Turn(steer);
}

void SteerZone::OnPointerUp(engine::PointerEvent&) {
    Release();
}

void SteerZone::OnDisable() {
    // A zone disabled in mid-touch would otherwise leave WheelSteer at its last value.
    Release();
}

void SteerZone::Release() {
    CarInput::WheelSteer = 0;
    Turn(0);
}

void SteerZone::Turn(float steer) {
    if (engine::Image* w = wheel.Get())
        if (engine::UiRect* r = w->Rect()) r->SetRotation(-LockDegrees * steer);
}
