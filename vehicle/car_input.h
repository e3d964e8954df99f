// The player's car's controls as one global state. On-screen buttons and the steering zone write the
// held flags; the keyboard, the gamepad and the tilt are read from the platform whenever a value is
// asked for. Consumers clear the one-shot requests they act on.
#pragma once

namespace engine {
class Engine;
class Input;
}  // namespace engine

struct CarInput {
    static inline bool Left = false, Right = false;  // steering buttons held
    static inline bool Gas = false, Brake = false;   // pedal buttons held
    static inline bool Handbrake = false;
    static inline bool LookBack = false;
    static inline bool ResetRequested = false;   // the race loop clears it
    static inline bool CameraRequested = false;  // the chase camera clears it
    static inline bool LightsRequested = false;  // the player's car clears it
    static inline float WheelSteer = 0;          // -1..1, from the steering zone
    static inline float gyroZero = 0;            // the tilt reading taken as straight ahead

    static constexpr float TiltDeadZone = 0.03f;
    static constexpr float TiltGain = 3;

    // Keyboard or gamepad axis plus the pedal buttons, -1..1.
    static float Throttle();
    // Keyboard or stick, the steering zone, the buttons and, in tilt mode, the tilt; -1..1.
    static float Steer();
    static bool HandbrakeHeld();  // Space, the button, or the gamepad's
    static bool LookBackHeld();   // B, the button, or the gamepad's
    // Lets go of every held control (pause, race start, back to the menu); requests stay.
    static void ReleaseAll();
    // Takes the present tilt as straight ahead (each race start), and makes sure the gamepad's
    // one-shot buttons are turned into requests in this engine.
    static void CalibrateGyro();
    // The tilt reading: from the gravity vector with a gyroscope, the accelerometer without. Its sign
    // follows which long edge of the phone is down, so both landscape orientations steer alike.
    static float GyroRaw();
    // The tilt's share of Steer: nothing inside the dead zone, TiltGain per unit beyond it, clamped.
    static float TiltSteer();

    // The gamepad's reset and camera buttons, pressed this frame, become requests.
    static void PollPad(const engine::Input& input);
    // Polls the gamepad after every frame's updates from now on (once per engine; idempotent).
    static void Install(engine::Engine& e);
};
