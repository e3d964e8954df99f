// The latching of reported input into per-frame state. Nothing here allocates: every table is fixed.
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {
namespace {

bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Platform readings that are not numbers are dropped; saying so once is enough.
bool Usable(bool finite, const char* what) {
    static bool warned = false;
    if (finite) return true;
    if (!warned) {
        warned = true;
        Log::Warn("INPUT|a {} reading that is not a number was ignored (later ones are ignored quietly)",
                  what);
    }
    return false;
}

// NaN and infinities become 0, the rest position of the pad's axes, rather than an end of the
// range.
float Clamp(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

// The smoothing that stands in for a gravity sensor where the platform has none.
constexpr float GravitySmoothing = 0.2f;

}  // namespace

// Platform readings that are not numbers are dropped; saying so once is enough.
bool Input::Usable(bool finite, const char* what) {
    // One flag serves all kinds of reading, so a bad pointer position also silences the warning
    // for a later bad touch.
    if (finite) return true;
    if (!warnedBadReading_) {
        warnedBadReading_ = true;
        Log::Warn("INPUT|a {} reading that is not a number was ignored (later ones are ignored quietly)",
                  what);
    }
    return false;
}

// Down and Up only mark pending flags, however many reports arrive between two frames; Step
// publishes them together. A second Down while already held counts as a new press.
template <size_t N>
void Input::Latch<N>::Down(size_t i) {
    pendingDown[i] = true;
    pendingHeld[i] = true;
}

template <size_t N>
void Input::Latch<N>::Up(size_t i) {
    // An up for something neither held nor pressed since the last frame is no release. AllUp
    // relies on this to leave idle entries alone.
    if (pendingHeld[i] || held[i]) pendingUp[i] = true;
    pendingHeld[i] = false;
}

template <size_t N>
void Input::Latch<N>::AllUp() {
    for (size_t i = 0; i < N; ++i) Up(i);
}

// A tap that fits between two frames shows pressed, held and released all true in one frame and
// all false in the next. A longer press shows pressed and held first, then held alone, then
// released alone.
template <size_t N>
void Input::Latch<N>::Step() {
    for (size_t i = 0; i < N; ++i) {
        pressed[i] = pendingDown[i];
        released[i] = pendingUp[i];
        // A tap that went down and up between two frames is held for the one frame it is pressed.
        held[i] = pendingHeld[i] || pendingDown[i];
        pendingDown[i] = pendingUp[i] = false;
    }
}

void Input::ReportDown(Key k) {
    if (k < Key::Count) keys_.Down(Index(k));
}

void Input::ReportUp(Key k) {
    if (k < Key::Count) keys_.Up(Index(k));
}

// Works through the pending state, so the game sees the releases and canceled touches at the next
// NewFrame, not at once. The pad stays connected.
void Input::ReleaseAll() {
    keys_.AllUp();
    mouse_.AllUp();
    padActions_.AllUp();
    pendingPad_.steer = pendingPad_.gas = pendingPad_.brake = 0;
    for (PendingTouch& p : pendingTouches_)
        if (p.live) ReportTouch(p.touch.id, TouchPhase::Canceled, p.touch.position);
}

void Input::ReportPointerMove(Vec2 position) {
    if (Usable(Finite(position), "pointer")) pendingPointer_ = position;
}

void Input::ReportPointerButton(MouseButton b, bool down) {
    if (b >= MouseButton::Count) return;
    if (down)
        mouse_.Down(size_t(b));
    else
        mouse_.Up(size_t(b));
}

void Input::ReportScroll(Vec2 amount) {
    // Scroll is an amount and adds up until the next frame, whereas of several pointer positions
    // only the last counts.
    if (Usable(Finite(amount), "scroll")) pendingScroll_ += amount;
}

// Each finger keeps one slot from Began until a frame has shown its end. A Began for an id that is
// still live starts its slot afresh instead of taking a second one.
void Input::ReportTouch(int64_t id, TouchPhase phase, Vec2 position) {
    if (!Usable(Finite(position), "touch")) return;
    PendingTouch* slot = nullptr;
    for (PendingTouch& p : pendingTouches_)
        if (p.live && p.touch.id == id) slot = &p;
    if (phase == TouchPhase::Began) {
        if (!slot)
            for (PendingTouch& p : pendingTouches_)
                if (!p.live && !slot) slot = &p;
        if (!slot) return;  // more fingers than we track
        *slot = PendingTouch{};
        slot->live = true;
        slot->touch = Touch{id, position, {0, 0}, TouchPhase::Began};
        slot->lastPosition = position;
        return;
    }
    if (!slot) return;  // its beginning was never seen
    slot->touch.position = position;
    if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
        // Began stays until a frame has shown it, even if the finger has already moved; only the
        // position follows.
        if (slot->touch.phase != TouchPhase::Began) slot->touch.phase = TouchPhase::Moved;
        return;
    }
    // The finger came and went between two frames. Overwriting the phase would hide its Began, so
    // the end is set aside and NewFrame shows it one frame later.
    if (slot->touch.phase == TouchPhase::Began) {
        slot->endAfterBegin = true;
        slot->endPhase = phase;
    } else {
        slot->touch.phase = phase;
    }
}

void Input::ReportPadConnected(bool connected) {
    pendingPad_.connected = connected;
    // No more reports will come to centre the axes or lift the buttons, so a pad unplugged at full
    // gas would otherwise keep accelerating.
    if (!connected) {
        pendingPad_.steer = pendingPad_.gas = pendingPad_.brake = 0;
        padActions_.AllUp();
    }
}

void Input::ReportPadSteer(float steer) {
    pendingPad_.steer = Clamp(steer, -1, 1);
}
void Input::ReportPadGas(float gas) {
    pendingPad_.gas = Clamp(gas, 0, 1);
}
void Input::ReportPadBrake(float brake) {
    pendingPad_.brake = Clamp(brake, 0, 1);
}

void Input::ReportPadAction(PadAction a, bool down) {
    if (a >= PadAction::Count) return;
    if (down)
        padActions_.Down(size_t(a));
    else
        padActions_.Up(size_t(a));
}

void Input::ReportSensors(bool accelerometer, bool gyroscope) {
    pendingTilt_.accelerometer = accelerometer;
    pendingTilt_.gyroscope = gyroscope;
}

void Input::ReportAcceleration(Vec3 g) {
    if (!Usable(Finite(g), "accelerometer")) return;
    pendingTilt_.acceleration = g;
    // Each reading moves the estimate a fifth of the way: from 0 towards a steady 1 it goes 0.2,
    // 0.36, 0.488. Once a gravity reading has come in, the estimate is left alone.
    if (!gravityReported_) pendingTilt_.gravity += (g - pendingTilt_.gravity) * GravitySmoothing;
}

void Input::ReportGravity(Vec3 g) {
    if (!Usable(Finite(g), "gravity")) return;
    gravityReported_ = true;
    pendingTilt_.gravity = g;
}

void Input::SetScreenSize(int width, int height) {
    screenW_ = std::max(width, 0);
    screenH_ = std::max(height, 0);
}

void Input::ReportText(std::string_view utf8) {
    size_t room = MaxTypedBytes - pendingTypedLength_;
    size_t n = std::min(room, utf8.size());
    // utf8[n] is the first byte dropped; if it continues a character, that character began earlier
    // and must go whole. With room for 2 bytes, "aé" (61 C3 A9) would be cut at A9, so n steps
    // back to 1 and only "a" is kept.
    if (n < utf8.size()) {
        // Cut before a continuation byte so the frame's text stays whole characters.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
        if (!warnedTypedOverflow_) {
            warnedTypedOverflow_ = true;
            Log::Warn("INPUT|more than {} bytes typed in one frame; the rest was dropped", MaxTypedBytes);
        }
    }
    std::copy_n(utf8.data(), n, pendingTyped_.data() + pendingTypedLength_);
    pendingTypedLength_ += n;
}

void Input::SetTextInputHandler(std::function<void(bool on, Vec4 area)> handler) {
    textInputHandler_ = std::move(handler);
}

void Input::RequestTextInput(bool on, Vec4 area) {
    // Remembered even without a handler; one installed later is not told of earlier requests.
    textInputOn_ = on;
    if (textInputHandler_) textInputHandler_(on, area);
}

// Turns everything reported since the last call into the state read during this frame, so it has
// to run once a frame before that state is read. Pointer, pad and tilt carry over until new
// reports come, while text and scroll are used up.
void Input::NewFrame() {
    std::copy_n(pendingTyped_.data(), pendingTypedLength_, typed_.data());
    typedLength_ = pendingTypedLength_;
    pendingTypedLength_ = 0;
    keys_.Step();
    mouse_.Step();
    padActions_.Step();
    pointer_ = pendingPointer_;
    scroll_ = pendingScroll_;
    pendingScroll_ = {0, 0};
    pad_ = pendingPad_;
    tilt_ = pendingTilt_;

    touchCount_ = 0;
    for (PendingTouch& p : pendingTouches_) {
        if (!p.live) continue;
        Touch& t = touches_[size_t(touchCount_++)];
        t = p.touch;
        // Measured from the position the last frame showed, not from the last event. A touch that
        // begins at x = 10 and moves to 14 before its first frame shows Began with a delta of 4.
        t.delta = p.touch.position - p.lastPosition;
        p.lastPosition = p.touch.position;
        // What the next frame shows, unless new events come.
        if (p.touch.phase == TouchPhase::Ended || p.touch.phase == TouchPhase::Canceled) {
            // The frame's own copy already holds the end, so the slot can be given to a new
            // finger.
            p.live = false;
        } else if (p.endAfterBegin) {
            p.touch.phase = p.endPhase;
            p.endAfterBegin = false;
        } else {
            p.touch.phase = TouchPhase::Stationary;
        }
    }
}

// Opposite directions cancel out and two keys for the same direction count once: D with Left gives
// 0, D with Right gives 1.
float Input::KeyAxis(Axis a) const {
    const bool horizontal = a == Axis::Horizontal;
    const bool plus = horizontal ? Held(Key::Right) || Held(Key::D) : Held(Key::Up) || Held(Key::W);
    const bool minus = horizontal ? Held(Key::Left) || Held(Key::A) : Held(Key::Down) || Held(Key::S);
    return float(plus) - float(minus);
}

float Input::RawAxis(Axis a) const {
    const float pad = a == Axis::Horizontal ? pad_.steer : pad_.gas - pad_.brake;
    // Keys and pad add up before the clamp: D with the stick at 0.5 gives 1, A with it gives -0.5.
    // Full gas and full brake together give 0.
    return std::clamp(KeyAxis(a) + pad, -1.0f, 1.0f);
}

// Looks at keys, pointer buttons and touches that began this frame; pad actions do not count.
bool Input::AnyPressed() const {
    for (int k = 0; k < int(Key::Count); ++k)
        if (Pressed(Key(k))) return true;
    for (int b = 0; b < int(MouseButton::Count); ++b)
        if (PointerPressed(MouseButton(b))) return true;
    for (int i = 0; i < TouchCount(); ++i)
        if (GetTouch(i).phase == TouchPhase::Began) return true;
    return false;
}

}  // namespace engine
