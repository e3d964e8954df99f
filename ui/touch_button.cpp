// What each kind of on-screen control writes into CarInput.
#include "ui/touch_button.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "ui/ui_sound.h"
#include "vehicle/car_input.h"

// Turns touches on one on-screen control into CarInput's flags. Pointer down, up, exit and
// disabling go through Set, which records the state, writes the flag of the button's kind or runs
// its callback, and then tints the image. The tint starts from baseColor, read from the image in
// Start, so RefreshBaseColor must run while the button is up or the pressed colour becomes the
// base.
void TouchButton::Awake() {
    if (!image.Get()) image = GetNode().GetComponent<engine::Image>();
    CarInput::Install(GetEngine());
}

void TouchButton::Start() {
    RefreshBaseColor();
}

void TouchButton::RefreshBaseColor() {
    if (engine::Image* i = image.Get()) baseColor = i->color;
}

void TouchButton::Set(bool down) {
    down_ = down;
    const bool oneShot = kind == Kind::Reset || kind == Kind::Camera || kind == Kind::Pause ||
                         kind == Kind::Menu || kind == Kind::Lights;
    if (down && oneShot) UiSound::Click();
    switch (kind) {
        case Kind::Left:
            CarInput::Left = down;
            break;
        case Kind::Right:
            CarInput::Right = down;
            break;
        case Kind::Gas:
            CarInput::Gas = down;
            break;
        case Kind::Brake:
            CarInput::Brake = down;
            break;
        case Kind::Handbrake:
            CarInput::Handbrake = down;
            break;
        case Kind::LookBack:
            CarInput::LookBack = down;
            break;
        case Kind::Reset:
            // The release leaves the request standing, so lifting the finger doesn't withdraw it.
            if (down) CarInput::ResetRequested = true;
            break;
        case Kind::Camera:
            if (down) CarInput::CameraRequested = true;
            break;
        case Kind::Lights:
            if (down) CarInput::LightsRequested = true;
            break;
        case Kind::Pause:
        case Kind::Menu:
            if (down && onPressed) onPressed();
            break;
    }
    // An invisible control (opacity at zero) stays invisible when touched.
    engine::Image* i = image.Get();
    if (!i || !(i->color.a > 0.01f)) return;
    // Scaling the stored base, not the present colour, keeps repeated presses from adding up: an
    // alpha of 0.4 shows as 0.6 each time.
    const engine::Color b = baseColor;
    i->color = down ? engine::Color{b.r * 1.5f, b.g * 1.5f, b.b * 1.5f, b.a * 1.5f} : b;
}

void TouchButton::OnPointerDown(engine::PointerEvent&) {
    Set(true);
}
void TouchButton::OnPointerUp(engine::PointerEvent&) {
    Set(false);
}
void TouchButton::OnPointerExit(engine::PointerEvent&) {
    if (down_) Set(false);
}

void TouchButton::OnDisable() {
    // Without this, a pedal held while the control is disabled would stay pressed in CarInput.
    Set(false);
}
