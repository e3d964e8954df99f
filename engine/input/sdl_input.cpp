// The translation from SDL's events, and the SDL devices it opens (sensors, gamepads). SDL is one per
// process, so what it opened is kept here, not per engine.
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Turns SDL events into reports on the engine's Input and keeps the SDL handles those events
// depend on. StartSdlInput opens the sensors and installs the text-input handler; gamepads open
// later, when their added events reach FeedSdlEvent. That function sorts events by type, and small
// helpers convert scancodes, pad buttons, stick travel, finger positions and gravity into the
// terms Input uses. Starting, pad and sensor events and stopping share one process-wide record of
// open handles, which StopSdlInput closes and empties. Pads are not told apart on the way: their
// reports go into the same Input without an id.
struct Opened {
    SDL_Sensor* accelerometer = nullptr;
    SDL_Sensor* gyroscope = nullptr;
    // SDL numbers sensor instances from 0, so -1 means no accelerometer is open. FeedSdlEvent
    // compares sensor events with this id.
    SDL_SensorID accelerometerId = -1;
    // Slots rather than a packed list: an unplugged pad leaves a null gap that a later one fills.
    // A non-null entry owns one open count, to be closed once.
    std::array<SDL_GameController*, 8> pads{};
    int PadCount() const {
        int n = 0;
        for (auto* p : pads) n += p != nullptr;
        return n;
    }
};

// The record is made on the first call and handed out by reference, so what one caller changes is
// what the next one sees.
Opened& Devices() {
    static Opened o;
    return o;
}

// Buttons of the game-controller layer (an Xbox-style layout; SDL maps other pads onto it).
struct PadButtonMap {
    SDL_GameControllerButton button;
    PadAction action;
};
constexpr PadButtonMap PadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PadAction::Handbrake}, {SDL_CONTROLLER_BUTTON_B, PadAction::LookBack},
    {SDL_CONTROLLER_BUTTON_X, PadAction::Camera},    {SDL_CONTROLLER_BUTTON_Y, PadAction::Reset},
    {SDL_CONTROLLER_BUTTON_START, PadAction::Pause},
};
// Pad buttons that act as keys: the d-pad moves like the arrows, "back" is the back key.
struct PadKeyMap {
    SDL_GameControllerButton button;
    Key key;
};
constexpr PadKeyMap PadKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
    {SDL_CONTROLLER_BUTTON_BACK, Key::Back},
};

// Travel past the dead zone is stretched back over the full range, so the output grows from 0 at
// the edge instead of jumping to 0.15. Half travel, raw 16384, gives (0.5 - 0.15) / 0.85, about
// 0.41; copysign restores the direction that fabs removed.
float Stick(Sint16 raw) {
    // Raw values go down to -32768, which divides to just below -1; the clamp makes it exactly -1.
    float v = std::clamp(float(raw) / 32767.0f, -1.0f, 1.0f);
    float a = std::fabs(v);
    if (a < StickDeadZone) return 0;
    return std::copysign((a - StickDeadZone) / (1 - StickDeadZone), v);
}

// The same stretch for a one-sided control: raw 16384 gives (0.5 - 0.05) / 0.95, about 0.47, and a
// full pull still reaches 1.
float Trigger(Sint16 raw) {
    float v = std::clamp(float(raw) / 32767.0f, 0.0f, 1.0f);
    return v < TriggerDeadZone ? 0 : (v - TriggerDeadZone) / (1 - TriggerDeadZone);
}

// The two tables share no button, so a press is reported once, as an action or as a key; a button
// in neither table does nothing. The d-pad goes in through ReportDown and ReportUp, so game code
// asking for Key::Up cannot tell it from the arrow key.
void PadButton(Uint8 button, bool down, Input& input) {
    for (const PadButtonMap& m : PadButtons)
        if (m.button == button) input.ReportPadAction(m.action, down);
    for (const PadKeyMap& m : PadKeys)
        if (m.button == button) down ? input.ReportDown(m.key) : input.ReportUp(m.key);
}

// deviceIndex is a place in SDL's current device list, good for opening the pad but not for
// recognising it later; PadRemoved works with the instance id instead.
void PadAdded(int deviceIndex, Input& input) {
    Opened& o = Devices();
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        Log::Warn("INPUT|gamepad {} could not be opened: {}", deviceIndex, SDL_GetError());
        return;
    }
    // This search has to finish before a free slot is taken. If slot 0 is empty and the pad
    // already sits in slot 1, a single combined loop would store it twice.
    for (auto*& slot : o.pads)
        if (slot == pad) {
            SDL_GameControllerClose(pad);  // SDL announced one it had given us already: drop the extra count
            return;
        }
    for (auto*& slot : o.pads)
        if (!slot) {
            slot = pad;
            const char* name = SDL_GameControllerName(pad);
            Log::Info("INPUT|gamepad connected: {}", name ? name : "unnamed");
            input.ReportPadConnected(true);
            return;
        }
    Log::Warn("INPUT|more than {} gamepads; the new one is ignored", o.pads.size());
    SDL_GameControllerClose(pad);
}

// Finds the pad by asking each open handle for its instance id. A pad that was turned away because
// the slots were full matches none of them.
void PadRemoved(SDL_JoystickID id, Input& input) {
    Opened& o = Devices();
    for (auto*& slot : o.pads)
        if (slot && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
            Log::Info("INPUT|gamepad disconnected");
        }
    // Counted after the slot is cleared, so unplugging one of two pads leaves the gamepad
    // connected and only the last one reports it gone.
    if (o.PadCount() == 0) input.ReportPadConnected(false);
}

// SDL gives finger positions as fractions of the window, while Touch wants pixels: (0.5, 0.25) in
// a 1280 by 720 window becomes (640, 180).
Vec2 FingerPosition(const SDL_TouchFingerEvent& f, Input& input) {
    int w = input.ScreenWidth(), h = input.ScreenHeight();
    // The window the finger touched has the current size. Without the video subsystem or a
    // matching window, the size last given to Input stands.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        if (SDL_Window* win = SDL_GetWindowFromID(f.windowID)) SDL_GetWindowSize(win, &w, &h);
    if (w <= 0 || h <= 0) w = h = 1;  // no size known: positions stay normalised
    return {f.x * float(w), f.y * float(h)};
}

}  // namespace

// The range checks rely on letters, digits 1 to 9 and F1 to F12 being consecutive both in SDL and
// in Key, so reordering Key breaks them. SDL_SCANCODE_3 is 2 past SDL_SCANCODE_1 and gives Num1 +
// 2, which is Num3.
Key KeyFromScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return Key(int(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return Key(int(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return Key(int(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK:
            return Key::Back;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        // SDL places 0 after 9 but Key places Num0 before Num1, so it cannot join the range above.
        case SDL_SCANCODE_0:
            return Key::Num0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return Key::Count;
    }
}

// A phone lying face up reads (0, 0, 9.80665) and comes out as (0, 0, -1).
Vec3 GravityFromSdlAccelerometer(const float values[3]) {
    // SDL reports the reaction that holds the device up (+z for a phone face up); gravity pulls the
    // other way, and the game wants it in g.
    return Vec3(values[0], values[1], values[2]) * (-1.0f / SDL_STANDARD_GRAVITY);
}

// The subsystems are tried separately: a failure is logged and makes the result false, but the
// remaining setup still runs.
bool StartSdlInput(Input& input) {
    bool ok = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warn("INPUT|no gamepads: {}", SDL_GetError());
        ok = false;
    }
    Opened& o = Devices();
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
        Log::Warn("INPUT|no tilt sensors: {}", SDL_GetError());
        ok = false;
    } else {
        // The first sensor of each kind that opens is kept; if one fails to open, its pointer
        // stays null and the next of that kind is tried.
        for (int i = 0; i < SDL_NumSensors(); ++i) {
            SDL_SensorType type = SDL_SensorGetDeviceType(i);
            if (type == SDL_SENSOR_ACCEL && !o.accelerometer) {
                o.accelerometer = SDL_SensorOpen(i);
                if (o.accelerometer) o.accelerometerId = SDL_SensorGetInstanceID(o.accelerometer);
            } else if (type == SDL_SENSOR_GYRO && !o.gyroscope) {
                o.gyroscope = SDL_SensorOpen(i);
            }
        }
    }
    input.ReportSensors(o.accelerometer != nullptr, o.gyroscope != nullptr);
    // Text comes only while a field asks for it, so a phone's keyboard stays down otherwise.
    SDL_StopTextInput();
    // The handler captures nothing, so it does not depend on the lifetime of this Input.
    input.SetTextInputHandler([](bool on, Vec4 area) {
        if (!on) {
            SDL_StopTextInput();
            return;
        }
        // The rectangle is set before text input starts, so the field's place is known when the
        // keyboard comes up. Fractions of a pixel are cut off.
        SDL_Rect r{int(area.x), int(area.y), int(area.z), int(area.w)};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    });
    Log::Info("INPUT|tilt sensors: accelerometer {}, gyroscope {}", o.accelerometer ? "yes" : "no",
              o.gyroscope ? "yes" : "no");
    return ok;
}

void StopSdlInput() {
    Opened& o = Devices();
    if (o.accelerometer) SDL_SensorClose(o.accelerometer);
    if (o.gyroscope) SDL_SensorClose(o.gyroscope);
    for (auto*& pad : o.pads)
        if (pad) SDL_GameControllerClose(pad);
    // Clearing the handles keeps a second stop from closing them again and lets a later start open
    // the sensors afresh.
    o = Opened{};
}

void FeedSdlEvent(const SDL_Event& ev, Input& input) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ev.key.repeat) return;  // the key is held already
            Key k = KeyFromScancode(ev.key.keysym.scancode);
            // Key::Count is one past the last slot of Input's key arrays, so it must not be
            // reported as a key.
            if (k == Key::Count) return;
            ev.type == SDL_KEYDOWN ? input.ReportDown(k) : input.ReportUp(k);
            return;
        }
        case SDL_TEXTINPUT:
            input.ReportText(ev.text.text);
            return;
        case SDL_MOUSEMOTION:
            if (ev.motion.which != SDL_TOUCH_MOUSEID)
                input.ReportPointerMove({float(ev.motion.x), float(ev.motion.y)});
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) return;
            MouseButton b = ev.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                            : ev.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                            : ev.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                    : MouseButton::Count;
            // The position goes first, so the press belongs to the place clicked even if no motion
            // event came before it.
            input.ReportPointerMove({float(ev.button.x), float(ev.button.y)});
            input.ReportPointerButton(b, ev.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_MOUSEWHEEL:
            if (ev.wheel.which != SDL_TOUCH_MOUSEID)
                input.ReportScroll({ev.wheel.preciseX, ev.wheel.preciseY});
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            TouchPhase phase = ev.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                         : TouchPhase::Moved;
            input.ReportTouch(int64_t(ev.tfinger.fingerId), phase, FingerPosition(ev.tfinger, input));
            return;
        }
        case SDL_CONTROLLERDEVICEADDED:
            PadAdded(ev.cdevice.which, input);
            return;
        // Here which is an instance id, whereas in the added event above it is a device index.
        case SDL_CONTROLLERDEVICEREMOVED:
            PadRemoved(ev.cdevice.which, input);
            return;
        case SDL_CONTROLLERAXISMOTION:
            switch (ev.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    input.ReportPadSteer(Stick(ev.caxis.value));
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    input.ReportPadGas(Trigger(ev.caxis.value));
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    input.ReportPadBrake(Trigger(ev.caxis.value));
                    break;
                default:
                    break;
            }
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            PadButton(ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN, input);
            return;
        case SDL_SENSORUPDATE:
            // The gyroscope sends the same event type, so the id check keeps its turning rates out
            // of the acceleration.
            if (ev.sensor.which == Devices().accelerometerId)
                input.ReportAcceleration(GravityFromSdlAccelerometer(ev.sensor.data));
            return;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                input.SetScreenSize(ev.window.data1, ev.window.data2);
            // A key let go while another window has the focus may not be reported here, and would
            // otherwise stay held.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.ReleaseAll();
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            input.ReleaseAll();
            return;
        default:
            return;
    }
}

void FeedSdlEvent(const SDL_Event& ev, Engine& engine) {
    FeedSdlEvent(ev, engine.input);
}

}  // namespace engine
