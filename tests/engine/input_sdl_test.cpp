// SDL events as the window back end hands them over, and what the game reads after the next frame:
// keyboard axes and keys, the back key, gamepads, fingers and the mouse.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/input/sdl_input.h"

namespace {

using engine::Key;
using engine::PadAction;
using engine::TouchPhase;

// Builds a key event by hand; it never enters SDL's queue, since the tests pass it straight to
// FeedSdlEvent. Fields not set here stay zero from the braces. A non-zero repeat marks a key-down
// as the keyboard's auto-repeat rather than a fresh press.
SDL_Event KeyEvent(SDL_Scancode sc, bool down, int repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = Uint8(repeat);
    return e;
}
SDL_Event Down(SDL_Scancode sc) {
    return KeyEvent(sc, true);
}
SDL_Event Up(SDL_Scancode sc) {
    return KeyEvent(sc, false);
}

// The value is SDL's raw 16-bit reading: a stick runs from -32768 to 32767, a trigger from 0 to
// 32767. Anything outside that range would be changed by the cast to Sint16.
SDL_Event PadAxis(SDL_GameControllerAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = Sint16(value);
    return e;
}

// Down by default, because most cases only press; pass false for the release.
SDL_Event PadButton(SDL_GameControllerButton b, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = Uint8(b);
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1, so the pixels a test expects
// depend on the screen size the Input holds. The default device of 1 stands for a real touch
// screen; SDL_MOUSE_TOUCHID marks touches that SDL made up from the mouse.
SDL_Event Finger(Uint32 type, int64_t id, float x, float y, SDL_TouchID device = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// SDL_Event is a union, so the member filled must match the type: motion for SDL_MOUSEMOTION,
// button for presses and releases. Positions are whole pixels, unlike the fractions of a finger.
// For motion the button argument is dropped. A which of 0 is an ordinary mouse; SDL_TOUCH_MOUSEID
// marks events SDL made from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// The two data fields carry the new width and height for a size change; the focus event leaves
// them at 0.
SDL_Event Window(SDL_WindowEventID what, int w = 0, int h = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = Uint8(what);
    e.window.data1 = w;
    e.window.data2 = h;
    return e;
}

// One row of the mapping table. All events are fed before a single NewFrame, so their order
// matters only within that one batch. The name becomes part of the test's name, so it must be
// unique in the table and hold only letters, digits and underscores.
struct MapCase {
    const char* name;
    std::vector<SDL_Event> events;
    float horizontal, vertical;      // RawAxis after the frame
    std::vector<Key> held;           // exactly these keys held
    std::vector<PadAction> actions;  // exactly these pad actions held
    bool back = false;               // back pressed this frame
};

// The largest value an SDL axis reports, expected to read as 1 once mapped.
constexpr int Full = 32767;

class InputMapping : public ::testing::TestWithParam<MapCase> {};

// Starts from a fresh Input for each row and latches once, so whatever is held must also have been
// pressed in this very frame.
TEST_P(InputMapping, AfterOneFrame) {
    const MapCase& c = GetParam();
    engine::Input in;
    for (const SDL_Event& e : c.events) engine::FeedSdlEvent(e, in);
    in.NewFrame();
    // The tolerance absorbs the rounding of 16-bit axis values: -32768 / 32767 is about -1.00003,
    // and int(0.575f * Full) loses its fraction.
    EXPECT_NEAR(in.RawAxis(engine::Axis::Horizontal), c.horizontal, 1e-3);
    EXPECT_NEAR(in.RawAxis(engine::Axis::Vertical), c.vertical, 1e-3);
    // Walks the whole enum instead of only the listed keys, so an event that also sets a key it
    // should not fails the row.
    for (int k = 0; k < int(Key::Count); ++k) {
        bool want = std::find(c.held.begin(), c.held.end(), Key(k)) != c.held.end();
        EXPECT_EQ(in.Held(Key(k)), want) << "key " << k;
    }
    for (int a = 0; a < int(PadAction::Count); ++a) {
        bool want = std::find(c.actions.begin(), c.actions.end(), PadAction(a)) != c.actions.end();
        EXPECT_EQ(in.PadHeld(PadAction(a)), want) << "pad action " << a;
        // Checked against the same expectation as PadHeld: with only one frame run, an action that
        // is held has just gone down.
        EXPECT_EQ(in.PadPressed(PadAction(a)), want) << "pad action " << a;
    }
    EXPECT_EQ(in.BackPressed(), c.back);
}

// The expected steer for a stick pushed to 0.575 of its travel. What lies beyond the dead zone is
// stretched over 0 to 1, so steering starts from 0 at the zone's edge instead of jumping. With a
// dead zone of 0.15, for instance, this would be 0.425 / 0.85 = 0.5.
const float Half = (0.575f - engine::StickDeadZone) / (1 - engine::StickDeadZone);

// Keys, stick and triggers add up per axis and stay within -1 to 1. Up (1) with full brake (-1)
// gives 0; Right with a full right stick gives 1, not 2; Right and D together count as one push.
// In "w_released" both events come before the frame, so the tap still reads as held and gives 1.
// The pad's back button and d-pad set the same Key values as the keyboard, which is why those rows
// list keys and no pad actions.
INSTANTIATE_TEST_SUITE_P(
    Input, InputMapping,
    ::testing::Values(
        // Keyboard: arrows and WASD, each -1, 0 or 1.
        MapCase{"nothing", {}, 0, 0, {}, {}},
        MapCase{"right_arrow", {Down(SDL_SCANCODE_RIGHT)}, 1, 0, {Key::Right}, {}},
        MapCase{"d", {Down(SDL_SCANCODE_D)}, 1, 0, {Key::D}, {}},
        MapCase{"left_arrow", {Down(SDL_SCANCODE_LEFT)}, -1, 0, {Key::Left}, {}},
        MapCase{"a", {Down(SDL_SCANCODE_A)}, -1, 0, {Key::A}, {}},
        MapCase{"up_arrow", {Down(SDL_SCANCODE_UP)}, 0, 1, {Key::Up}, {}},
        MapCase{"w", {Down(SDL_SCANCODE_W)}, 0, 1, {Key::W}, {}},
        MapCase{"down_arrow", {Down(SDL_SCANCODE_DOWN)}, 0, -1, {Key::Down}, {}},
        MapCase{"s", {Down(SDL_SCANCODE_S)}, 0, -1, {Key::S}, {}},
        MapCase{"left_and_right",
                {Down(SDL_SCANCODE_LEFT), Down(SDL_SCANCODE_RIGHT)},
                0,
                0,
                {Key::Left, Key::Right},
                {}},
        MapCase{"a_and_right_arrow",
                {Down(SDL_SCANCODE_A), Down(SDL_SCANCODE_RIGHT)},
                0,
                0,
                {Key::A, Key::Right},
                {}},
        MapCase{"right_and_d_count_once",
                {Down(SDL_SCANCODE_RIGHT), Down(SDL_SCANCODE_D)},
                1,
                0,
                {Key::Right, Key::D},
                {}},
        MapCase{"w_and_d_diagonal", {Down(SDL_SCANCODE_W), Down(SDL_SCANCODE_D)}, 1, 1, {Key::W, Key::D}, {}},
        MapCase{"w_released", {Down(SDL_SCANCODE_W), Up(SDL_SCANCODE_W)}, 0, 1, {Key::W}, {}},
        MapCase{
            "space_and_b", {Down(SDL_SCANCODE_SPACE), Down(SDL_SCANCODE_B)}, 0, 0, {Key::Space, Key::B}, {}},
        MapCase{"unnamed_key_ignored", {Down(SDL_SCANCODE_F24)}, 0, 0, {}, {}},
        // The back key: Escape and the phone's back button.
        MapCase{"escape", {Down(SDL_SCANCODE_ESCAPE)}, 0, 0, {Key::Back}, {}, true},
        MapCase{"phone_back", {Down(SDL_SCANCODE_AC_BACK)}, 0, 0, {Key::Back}, {}, true},
        MapCase{"pad_back_button", {PadButton(SDL_CONTROLLER_BUTTON_BACK)}, 0, 0, {Key::Back}, {}, true},
        // Gamepad: the left stick steers, the triggers are gas and brake.
        MapCase{"stick_full_right", {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, Full)}, 1, 0, {}, {}},
        MapCase{"stick_full_left", {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768)}, -1, 0, {}, {}},
        MapCase{"stick_in_dead_zone", {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 4000)}, 0, 0, {}, {}},
        MapCase{"stick_part_way", {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, int(0.575f * Full))}, Half, 0, {}, {}},
        MapCase{"stick_up_does_not_steer", {PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -Full)}, 0, 0, {}, {}},
        MapCase{"right_trigger_gas", {PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Full)}, 0, 1, {}, {}},
        MapCase{"left_trigger_brake", {PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, Full)}, 0, -1, {}, {}},
        MapCase{
            "both_triggers",
            {PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Full), PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, Full)},
            0,
            0,
            {},
            {}},
        MapCase{"trigger_resting", {PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1000)}, 0, 0, {}, {}},
        MapCase{"up_key_and_brake_cancel",
                {Down(SDL_SCANCODE_UP), PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, Full)},
                0,
                0,
                {Key::Up},
                {}},
        MapCase{"stick_and_keys_clamp",
                {Down(SDL_SCANCODE_RIGHT), PadAxis(SDL_CONTROLLER_AXIS_LEFTX, Full)},
                1,
                0,
                {Key::Right},
                {}},
        MapCase{"dpad_steers_like_the_arrows",
                {PadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
                -1,
                0,
                {Key::Left},
                {}},
        // Gamepad buttons.
        MapCase{"a_handbrake", {PadButton(SDL_CONTROLLER_BUTTON_A)}, 0, 0, {}, {PadAction::Handbrake}},
        MapCase{"b_look_back", {PadButton(SDL_CONTROLLER_BUTTON_B)}, 0, 0, {}, {PadAction::LookBack}},
        MapCase{"x_camera", {PadButton(SDL_CONTROLLER_BUTTON_X)}, 0, 0, {}, {PadAction::Camera}},
        MapCase{"y_reset", {PadButton(SDL_CONTROLLER_BUTTON_Y)}, 0, 0, {}, {PadAction::Reset}},
        MapCase{"start_pause", {PadButton(SDL_CONTROLLER_BUTTON_START)}, 0, 0, {}, {PadAction::Pause}},
        MapCase{"shoulder_unused", {PadButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)}, 0, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one key through press, auto-repeat and release with a frame after each, as Pressed and
// Released are each true for a single frame while Held lasts between them.
TEST(InputKeys, PressedLastsOneFrameAndRepeatsDoNotPressAgain) {
    engine::Input in;
    engine::FeedSdlEvent(Down(SDL_SCANCODE_SPACE), in);
    in.NewFrame();
    EXPECT_TRUE(in.Pressed(Key::Space));
    EXPECT_TRUE(in.Held(Key::Space));
    engine::FeedSdlEvent(KeyEvent(SDL_SCANCODE_SPACE, true, 1), in);  // auto-repeat
    in.NewFrame();
    EXPECT_FALSE(in.Pressed(Key::Space));
    EXPECT_TRUE(in.Held(Key::Space));
    engine::FeedSdlEvent(Up(SDL_SCANCODE_SPACE), in);
    in.NewFrame();
    EXPECT_FALSE(in.Held(Key::Space));
    EXPECT_TRUE(in.Released(Key::Space));
    // No event is fed before this frame: the release must fade by itself.
    in.NewFrame();
    EXPECT_FALSE(in.Released(Key::Space));

    // A tap between two frames is pressed, held and released in one frame, then gone.
    engine::FeedSdlEvent(Down(SDL_SCANCODE_ESCAPE), in);
    // Fed before any NewFrame, so the release must not wipe out the press; otherwise a quick tap
    // on back would be lost at low frame rates.
    engine::FeedSdlEvent(Up(SDL_SCANCODE_ESCAPE), in);
    in.NewFrame();
    EXPECT_TRUE(in.BackPressed());
    EXPECT_TRUE(in.Released(Key::Back));
    in.NewFrame();
    EXPECT_FALSE(in.BackPressed());
    EXPECT_FALSE(in.Held(Key::Back));
}

// After focus is lost the matching key-up or finger-up may never arrive, so everything held must
// be dropped at that moment or it would stay stuck. The inputs cover each source: key, pad button,
// trigger, mouse and finger.
TEST(InputKeys, LosingFocusLetsGoOfEverything) {
    engine::Input in;
    for (SDL_Event e : {Down(SDL_SCANCODE_UP), PadButton(SDL_CONTROLLER_BUTTON_A),
                        PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Full), Mouse(SDL_MOUSEBUTTONDOWN, 5, 5),
                        Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f)})
        engine::FeedSdlEvent(e, in);
    // Latches the inputs as held first; with the focus loss in the same batch, the test would not
    // show a release from a settled state.
    in.NewFrame();
    // The Up key and the full right trigger both push this axis, and the sum is clamped to 1.
    ASSERT_EQ(in.RawAxis(engine::Axis::Vertical), 1);
    engine::FeedSdlEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST), in);
    in.NewFrame();
    EXPECT_FALSE(in.Held(Key::Up));
    EXPECT_TRUE(in.Released(Key::Up));
    EXPECT_FALSE(in.PadHeld(PadAction::Handbrake));
    EXPECT_EQ(in.RawAxis(engine::Axis::Vertical), 0);
    EXPECT_FALSE(in.PointerHeld(engine::MouseButton::Left));
    // The finger is still listed in this frame, so the game can see Canceled and tell it from a
    // normal Ended.
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled);
}

TEST(InputKeys, TheGameFlowsOwnEngineFramesLatchInput) {
    // The engine's frame does the latching; BackPressed is what the game flow reads for pause.
    engine::Engine e;
    // Uses the overload that takes the engine, which passes the event on to e.input. No key-up
    // follows, so the second frame below shows that BackPressed ends although the key is still
    // down.
    engine::FeedSdlEvent(Down(SDL_SCANCODE_AC_BACK), e);
    e.Frame(1.0f / 60);
    EXPECT_TRUE(e.input.BackPressed());
    e.Frame(1.0f / 60);
    EXPECT_FALSE(e.input.BackPressed());
}

// Fingers, frame by frame.
struct TouchFrame {
    // Fed together before this frame's NewFrame; an empty list is a frame in which nothing
    // happens.
    std::vector<SDL_Event> events;
    // Compared index by index with GetTouch. A new finger takes a freed place, so in "two_fingers"
    // finger 12 lands in 10's old place and is listed ahead of 11, which went down earlier.
    std::vector<engine::Touch> expected;  // in the order the fingers went down
};

struct TouchCase {
    const char* name;
    std::vector<TouchFrame> frames;
};

// Builds an expected touch, in pixels. The phase comes before the delta here, unlike in
// engine::Touch, so that touches which did not move can leave the delta out.
engine::Touch T(int64_t id, float x, float y, TouchPhase phase, float dx = 0, float dy = 0) {
    return engine::Touch{id, {x, y}, {dx, dy}, phase};
}

class InputTouches : public ::testing::TestWithParam<TouchCase> {};

// One Input lives through all the frames of a case, so each frame's result depends on those before
// it.
TEST_P(InputTouches, FrameByFrame) {
    engine::Input in;
    // Sets the scale for the expected pixels: a finger at (0.5, 0.5) is at (960, 540).
    in.SetScreenSize(1920, 1080);
    int frame = 0;
    for (const TouchFrame& f : GetParam().frames) {
        SCOPED_TRACE("frame " + std::to_string(frame++));
        for (const SDL_Event& e : f.events) engine::FeedSdlEvent(e, in);
        in.NewFrame();
        // Must stop the test on a mismatch, since the loop below indexes by the expected count.
        ASSERT_EQ(in.TouchCount(), int(f.expected.size()));
        for (size_t i = 0; i < f.expected.size(); ++i) {
            const engine::Touch& got = in.GetTouch(int(i));
            const engine::Touch& want = f.expected[i];
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(int(got.phase), int(want.phase));
            EXPECT_NEAR(got.position.x, want.position.x, 1e-3);
            EXPECT_NEAR(got.position.y, want.position.y, 1e-3);
            EXPECT_NEAR(got.delta.x, want.delta.x, 1e-3);
            EXPECT_NEAR(got.delta.y, want.delta.y, 1e-3);
        }
    }
}

// In "drag" the move from 0.5 to 0.25 of 1920 gives x 480 and delta -480; the finger-up at 0.75 of
// 1080 still moves it, to y 810 with delta 270. A finger that goes down and up before one frame is
// spread over two, Began and then Ended, so the game never misses the start. In the resize case
// the new size comes first in the batch and already applies to the finger after it: half of 1280
// by 720 is (640, 360).
INSTANTIATE_TEST_SUITE_P(
    Input, InputTouches,
    ::testing::Values(
        TouchCase{"drag",
                  {{{Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f)}, {T(7, 960, 540, TouchPhase::Began)}},
                   {{Finger(SDL_FINGERMOTION, 7, 0.25f, 0.5f)}, {T(7, 480, 540, TouchPhase::Moved, -480, 0)}},
                   {{}, {T(7, 480, 540, TouchPhase::Stationary)}},
                   {{Finger(SDL_FINGERUP, 7, 0.25f, 0.75f)}, {T(7, 480, 810, TouchPhase::Ended, 0, 270)}},
                   {{}, {}}}},
        TouchCase{"tap_between_two_frames",
                  {{{Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f), Finger(SDL_FINGERUP, 1, 0.1f, 0.1f)},
                    {T(1, 192, 108, TouchPhase::Began)}},
                   {{}, {T(1, 192, 108, TouchPhase::Ended)}},
                   {{}, {}}}},
        TouchCase{"two_fingers",
                  {{{Finger(SDL_FINGERDOWN, 10, 0, 0), Finger(SDL_FINGERDOWN, 11, 1, 1)},
                    {T(10, 0, 0, TouchPhase::Began), T(11, 1920, 1080, TouchPhase::Began)}},
                   {{Finger(SDL_FINGERUP, 10, 0, 0), Finger(SDL_FINGERMOTION, 11, 0.5f, 1)},
                    {T(10, 0, 0, TouchPhase::Ended), T(11, 960, 1080, TouchPhase::Moved, -960, 0)}},
                   {{Finger(SDL_FINGERDOWN, 12, 0.5f, 0)},
                    {T(12, 960, 0, TouchPhase::Began), T(11, 960, 1080, TouchPhase::Stationary)}}}},
        TouchCase{"made_up_from_the_mouse_ignored",
                  {{{Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)}, {}}}},
        TouchCase{"motion_without_a_beginning_ignored", {{{Finger(SDL_FINGERMOTION, 4, 0.5f, 0.5f)}, {}}}},
        TouchCase{"window_resize_scales_later_fingers",
                  {{{Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720), Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f)},
                    {T(2, 640, 360, TouchPhase::Began)}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ids 0 to 10 go down in one batch; the first ten fill the places in order and id 10 finds none
// left.
TEST(InputTouches, TenFingersAtMostTheEleventhIsIgnored) {
    engine::Input in;
    in.SetScreenSize(100, 100);
    for (int i = 0; i < 11; ++i) engine::FeedSdlEvent(Finger(SDL_FINGERDOWN, i, 0.01f * i, 0), in);
    in.NewFrame();
    ASSERT_EQ(in.TouchCount(), engine::Input::MaxTouches);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(in.GetTouch(i).id, i);
    // A freed place takes the next finger.
    engine::FeedSdlEvent(Finger(SDL_FINGERUP, 3, 0, 0), in);
    // Two frames are needed: the first still reports finger 3 as Ended, the second drops it and
    // frees its place. Finger 42 then appears at index 3 while the others keep theirs.
    in.NewFrame();
    in.NewFrame();
    engine::FeedSdlEvent(Finger(SDL_FINGERDOWN, 42, 0, 0), in);
    in.NewFrame();
    ASSERT_EQ(in.TouchCount(), 10);
    EXPECT_EQ(in.GetTouch(3).id, 42);
}

// SDL can send mouse events for touches as well. Taking them would count a finger twice, so those
// marked SDL_TOUCH_MOUSEID must change neither the position nor the buttons.
TEST(InputPointer, MouseMovesAndClicksButNotTheOnesMadeFromTouches) {
    engine::Input in;
    engine::FeedSdlEvent(Mouse(SDL_MOUSEMOTION, 100, 200), in);
    engine::FeedSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 110, 210, SDL_BUTTON_RIGHT), in);
    engine::FeedSdlEvent(Mouse(SDL_MOUSEMOTION, 999, 999, 0, SDL_TOUCH_MOUSEID), in);
    engine::FeedSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 999, 999, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), in);
    in.NewFrame();
    // The position comes from the right-button press at (110, 210), so a button event moves the
    // pointer too, and the later (999, 999) events leave no trace.
    EXPECT_EQ(in.PointerPosition(), engine::Vec2(110, 210));
    EXPECT_TRUE(in.PointerPressed(engine::MouseButton::Right));
    EXPECT_FALSE(in.PointerHeld(engine::MouseButton::Left));
    engine::FeedSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 120, 220, SDL_BUTTON_RIGHT), in);
    in.NewFrame();
    EXPECT_TRUE(in.PointerReleased(engine::MouseButton::Right));
    EXPECT_FALSE(in.PointerHeld(engine::MouseButton::Right));
}

// As with lost focus, an unplugged pad sends no centring or release events, so reporting it gone
// must reset the stick and buttons itself.
TEST(InputPad, UnpluggingTheLastPadLetsGo) {
    engine::Input in;
    in.ReportPadConnected(true);
    engine::FeedSdlEvent(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, Full), in);
    engine::FeedSdlEvent(PadButton(SDL_CONTROLLER_BUTTON_A), in);
    in.NewFrame();
    EXPECT_TRUE(in.Pad().connected);
    EXPECT_EQ(in.Pad().steer, 1);
    in.ReportPadConnected(false);
    in.NewFrame();
    EXPECT_FALSE(in.Pad().connected);
    EXPECT_EQ(in.Pad().steer, 0);
    EXPECT_FALSE(in.PadHeld(PadAction::Handbrake));
}

}  // namespace
