// What the player pressed, touched and tilted. Back ends (SDL, headless, tests) report into a pending
// state; each engine frame latches it, so "pressed this frame" holds for exactly one frame and a tap
// that went down and up between two frames still counts once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/core/math.h"

namespace engine {

// Keys by their place on the keyboard, whatever the layout prints on them (WASD stays WASD).
// clang-format off
enum class Key {
    Back,  // Escape on a desktop, the back button on a phone
    Up, Down, Left, Right,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Enter, Tab, Backspace, LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on

enum class Axis { Horizontal, Vertical };

// What the gamepad's buttons do in a race.
enum class PadAction { Handbrake, Reset, Camera, LookBack, Pause, Count };

enum class MouseButton { Left, Right, Middle, Count };

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int64_t id = 0;       // stable while the finger stays down
    Vec2 position{0, 0};  // window pixels, origin top left, y down
    Vec2 delta{0, 0};     // moved since the last frame
    TouchPhase phase = TouchPhase::Began;
};

struct Gamepad {
    bool connected = false;
    float steer = 0;  // left stick, -1 left .. 1 right, dead zone removed
    float gas = 0;    // right trigger, 0..1
    float brake = 0;  // left trigger, 0..1
};

// The device's tilt sensors. Vectors are in g, in the device's portrait frame (x right, y up, z out of
// the screen towards the player) and point the way gravity pulls: a phone lying face up reads
// (0, 0, -1).
struct TiltSensors {
    bool accelerometer = false;
    bool gyroscope = false;
    Vec3 acceleration{0, 0, -1};  // raw, with the hand's shaking in it
    Vec3 gravity{0, 0, -1};  // gravity alone (from the gyroscope's fusion, or the accelerometer smoothed)
};

class Input {
  public:
    static constexpr int MaxTouches = 10;
    static constexpr size_t MaxTypedBytes = 256;

    // Back-end side. Keys.
    void ReportDown(Key k);
    void ReportUp(Key k);
    // Every key, button and finger up (the window lost focus, the app went to the background).
    void ReleaseAll();
    // Pointer (mouse).
    void ReportPointerMove(Vec2 position);
    void ReportPointerButton(MouseButton b, bool down);
    void ReportScroll(Vec2 amount);
    // Fingers: Began, Moved, Ended or Canceled. A finger beyond MaxTouches is ignored.
    void ReportTouch(int64_t id, TouchPhase phase, Vec2 position);
    // Gamepad: values are clamped into their ranges.
    void ReportPadConnected(bool connected);
    void ReportPadSteer(float steer);
    void ReportPadGas(float gas);
    void ReportPadBrake(float brake);
    void ReportPadAction(PadAction a, bool down);
    // Sensors: which exist, and their readings (in g, as TiltSensors says).
    void ReportSensors(bool accelerometer, bool gyroscope);
    void ReportAcceleration(Vec3 g);
    void ReportGravity(Vec3 g);
    void SetScreenSize(int width, int height);
    // Text typed (UTF-8, from a keyboard or a phone's on-screen keyboard), as the platform delivers it.
    // A frame holds up to MaxTypedBytes; more is dropped at a character boundary, logged once.
    void ReportText(std::string_view utf8);
    // What turns the platform's text input (and a phone's keyboard) on and off; set by the platform.
    void SetTextInputHandler(std::function<void(bool on, Vec4 area)> handler);
    // Called by the engine at the start of a frame.
    void NewFrame();

    // Game side. Keys.
    bool Held(Key k) const { return keys_.held[Index(k)]; }
    bool Pressed(Key k) const { return keys_.pressed[Index(k)]; }
    bool Released(Key k) const { return keys_.released[Index(k)]; }
    bool BackPressed() const { return Pressed(Key::Back); }
    // The keyboard alone: -1, 0 or 1 (Horizontal: Left/A and Right/D; Vertical: Down/S and Up/W).
    float KeyAxis(Axis a) const;
    // The keyboard plus the gamepad (stick for Horizontal, gas minus brake for Vertical), in -1..1.
    float RawAxis(Axis a) const;

    // Pointer.
    Vec2 PointerPosition() const { return pointer_; }
    Vec2 Scroll() const { return scroll_; }
    bool PointerHeld(MouseButton b) const { return mouse_.held[size_t(b)]; }
    bool PointerPressed(MouseButton b) const { return mouse_.pressed[size_t(b)]; }
    bool PointerReleased(MouseButton b) const { return mouse_.released[size_t(b)]; }

    // Fingers down this frame, or lifted this frame (phase Ended or Canceled).
    int TouchCount() const { return touchCount_; }
    const Touch& GetTouch(int i) const { return touches_[size_t(i)]; }
    // A key, a mouse button or a new finger went down this frame: "tap anywhere to go on".
    bool AnyPressed() const;

    const Gamepad& Pad() const { return pad_; }
    bool PadHeld(PadAction a) const { return padActions_.held[size_t(a)]; }
    bool PadPressed(PadAction a) const { return padActions_.pressed[size_t(a)]; }

    const TiltSensors& Tilt() const { return tilt_; }

    // Text typed since the last frame.
    std::string_view TypedText() const { return {typed_.data(), typedLength_}; }
    // A text field asks for text (on: the keyboard comes up) or is done with it. area is the field in
    // window pixels (x, y from the top left, width, height), so the keyboard can keep it in view.
    void RequestTextInput(bool on, Vec4 area = Vec4(0));
    bool TextInputRequested() const { return textInputOn_; }
    int ScreenWidth() const { return screenW_; }
    int ScreenHeight() const { return screenH_; }

  private:
    // Down, up and held as reported, and what the frame latched from them.
    template <size_t N>
    struct Latch {
        std::array<bool, N> held{}, pressed{}, released{};
        std::array<bool, N> pendingDown{}, pendingUp{}, pendingHeld{};
        void Down(size_t i);
        void Up(size_t i);
        void AllUp();
        void Step();
    };
    struct PendingTouch {
        Touch touch;
        Vec2 lastPosition{0, 0};
        bool live = false;
        bool endAfterBegin = false;  // lifted before its first frame was seen
        TouchPhase endPhase = TouchPhase::Ended;
    };

    bool Usable(bool finite, const char* what);
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    static constexpr size_t KeyCount = static_cast<size_t>(Key::Count);

    Latch<KeyCount> keys_;
    Latch<size_t(MouseButton::Count)> mouse_;
    Latch<size_t(PadAction::Count)> padActions_;
    Vec2 pointer_{0, 0}, pendingPointer_{0, 0};
    Vec2 scroll_{0, 0}, pendingScroll_{0, 0};
    std::array<PendingTouch, MaxTouches> pendingTouches_{};
    std::array<Touch, MaxTouches> touches_{};
    int touchCount_ = 0;
    Gamepad pad_, pendingPad_;
    TiltSensors tilt_, pendingTilt_;
    bool gravityReported_ = false;  // the platform has a gravity sensor: no smoothing stands in for it
    int screenW_ = 0, screenH_ = 0;
    bool warnedBadReading_ = false;
    std::array<char, MaxTypedBytes> typed_{}, pendingTyped_{};
    size_t typedLength_ = 0, pendingTypedLength_ = 0;
    bool warnedTypedOverflow_ = false;
    bool textInputOn_ = false;
    std::function<void(bool, Vec4)> textInputHandler_;
};

}  // namespace engine
