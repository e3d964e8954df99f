// SDL2 events into the engine's Input. The window back end starts the input subsystems once and then
// hands every event it polls to FeedSdlEvent; tests feed made-up events the same way.
#pragma once

#include "engine/core/math.h"
#include "engine/input/input.h"

union SDL_Event;

namespace engine {

class Engine;

// Starts SDL's game-controller and sensor subsystems and opens the accelerometer and gyroscope when
// the device has them (a desktop has none). Gamepads plugged in now or later open as their events
// arrive. Text input is switched off until a field asks for it (Input::RequestTextInput). Returns
// false, logged, when SDL cannot start them; keys and touches work regardless.
bool StartSdlInput(Input& input);
// Closes the sensors and gamepads StartSdlInput and the events opened.
void StopSdlInput();

// One SDL event into the input state: keys, typed text, mouse, fingers, gamepads, sensors, the window's
// size and focus. Anything else is ignored. Mouse events SDL makes up from touches, and touches it makes up
// from the mouse, are dropped so nothing counts twice.
void FeedSdlEvent(const SDL_Event& event, Input& input);
void FeedSdlEvent(const SDL_Event& event, Engine& engine);

// The key an SDL scancode is, or Key::Count for a key the game has no name for.
Key KeyFromScancode(int scancode);
// An SDL accelerometer reading (m/s², the push that holds the device up) as the pull of gravity in g.
Vec3 GravityFromSdlAccelerometer(const float values[3]);

// Stick and trigger dead zones, as fractions of full travel.
inline constexpr float StickDeadZone = 0.15f;
inline constexpr float TriggerDeadZone = 0.05f;

}  // namespace engine
