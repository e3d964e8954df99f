// Reading the platform's controls for the player's car.
#include "vehicle/car_input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "common/game_settings.h"

namespace {

// Null when there is no current engine; the readers then fall back on the on-screen controls
// alone.
const engine::Input* PlatformInput() {
    engine::Engine* e = engine::Engine::CurrentOrNull();
    return e ? &e->input : nullptr;
}

// Per engine: the after-update hook that turns pad presses into requests.
class CarInputPad : public engine::Service {
  public:
    // The constructor adds the hook, so one service per engine means one poll per frame. The hook
    // holds the engine by reference and sits in that engine's own list.
    explicit CarInputPad(engine::Engine& e) {
        e.Hooks().lateFrame.push_back([&e] { CarInput::PollPad(e.input); });
    }
};

}  // namespace

float CarInput::Throttle() {
    const engine::Input* in = PlatformInput();
    const float axis = in ? in->RawAxis(engine::Axis::Vertical) : 0.0f;
    // Gas and brake held together cancel out.
    return std::clamp(axis + (Gas ? 1.0f : 0.0f) - (Brake ? 1.0f : 0.0f), -1.0f, 1.0f);
}

float CarInput::Steer() {
    const engine::Input* in = PlatformInput();
    float s = (in ? in->RawAxis(engine::Axis::Horizontal) : 0.0f) + WheelSteer + (Right ? 1.0f : 0.0f) -
              (Left ? 1.0f : 0.0f);
    if (GameSettings::ControlMode == 2) s += TiltSteer();
    // Checked before the clamp, because std::clamp lets a NaN through.
    return std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
}

bool CarInput::HandbrakeHeld() {
    const engine::Input* in = PlatformInput();
    return Handbrake || (in && (in->Held(engine::Key::Space) || in->PadHeld(engine::PadAction::Handbrake)));
}

bool CarInput::LookBackHeld() {
    const engine::Input* in = PlatformInput();
    return LookBack || (in && (in->Held(engine::Key::B) || in->PadHeld(engine::PadAction::LookBack)));
}

void CarInput::ReleaseAll() {
    Left = Right = Gas = Brake = Handbrake = LookBack = false;
    WheelSteer = 0;
}

float CarInput::GyroRaw() {
    const engine::Input* in = PlatformInput();
    if (!in) return 0;
    const engine::TiltSensors& t = in->Tilt();
    const engine::Vec3 g = t.gyroscope ? t.gravity : t.acceleration;
    return g.x < 0 ? g.y : -g.y;
}

float CarInput::TiltSteer() {
    float d = GyroRaw() - gyroZero;
    // The dead zone is a threshold and is not subtracted: 0.02 gives 0, 0.04 gives 0.12, and full
    // lock comes at a third of a unit.
    if (!std::isfinite(d) || std::fabs(d) < TiltDeadZone) return 0;
    if (GameSettings::TiltInvert) d = -d;
    return std::clamp(d * TiltGain, -1.0f, 1.0f);
}

void CarInput::CalibrateGyro() {
    // The platform opens the gyroscope at start-up when the device has one; nothing to switch on here.
    gyroZero = GyroRaw();
    if (engine::Engine* e = engine::Engine::CurrentOrNull()) Install(*e);
}

void CarInput::PollPad(const engine::Input& in) {
    // Only ever set here, so a press waits until its consumer clears it, even over several frames.
    if (in.PadPressed(engine::PadAction::Reset)) ResetRequested = true;
    if (in.PadPressed(engine::PadAction::Camera)) CameraRequested = true;
}

void CarInput::Install(engine::Engine& e) {
    // Asking for the service is what creates it, and its constructor does the hooking up.
    e.Get<CarInputPad>();
}
