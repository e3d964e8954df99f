// Replaying a script: each frame, after the game's updates, the player pushes the events of what is
// due; the back end's pump hands them to the input on the next frame, as it would a player's.
#include "diag/input_player.h"

#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/event_injection.h"
#include "engine/render/capture.h"
#include "engine/ui/ui_system.h"
#include "ui/intro/intro_ui.h"

namespace {
constexpr engine::Vec2 kDesign{1920, 1080};
// Bytes of text pushed in one frame: the input takes 256 a frame and drops the rest.
constexpr size_t kTextPerFrame = 224;

// "A|B": a wait for whichever of the screens comes (a result with or without the points offer over it).
bool AnyPressable(engine::Engine& e, std::string_view labels) {
    // "A|B" is tried as "A" (start 0, bar 1), then "B" (start 2, bar at the end, 3); start is then
    // 4 and the loop ends. Empty parts are skipped, so a label of bars alone matches nothing.
    size_t start = 0;
    while (start <= labels.size()) {
        size_t bar = labels.find('|', start);
        if (bar == std::string_view::npos) bar = labels.size();
        if (bar > start && engine::FindPressable(e, labels.substr(start, bar - start))) return true;
        start = bar + 1;
    }
    return false;
}
}  // namespace

void InputPlayer::InstallFromArgs(engine::Engine& e) {
    if (!engine::Args::Has("-input")) return;
    const std::string path = engine::Args::After("-input").value_or("");
    std::optional<InputScript> script;
    // "-input" without a file name leaves the script empty and ends in the same error as an
    // unreadable file.
    if (!path.empty()) script = LoadInputScript(path);
    if (!script) {
        engine::Log::Error("INPUT|cannot read the script \"{}\"; quitting with exit code {}", path, ExitUnreadable);
        e.RequestQuit(ExitUnreadable);
        return;
    }
    Install(e, std::move(*script), path);
}

void InputPlayer::Install(engine::Engine& e, InputScript script, std::string name) {
    IntroUI::Suppressed = true;  // a script's first taps are meant for the menu, not the intro
    // Bad lines are reported but don't stop the replay: the actions that could be read still run.
    for (const InputScript::Problem& p : script.problems)
        engine::Log::Warn("INPUT|{}:{}: {}; line skipped", name, p.line, p.why);
    // Without a queue no event could be pushed, so this is settled before the player is made and
    // hooked in.
    if (!engine::StartEventQueue()) {
        engine::Log::Error("INPUT|no event queue to replay {} into; quitting with exit code {}", name, ExitUnreadable);
        e.RequestQuit(ExitUnreadable);
        return;
    }
    engine::Log::Info("INPUT|script {}: actions={} skipped={}", name, script.actions.size(), script.problems.size());
    // The hook's copy of the shared pointer is what keeps the player alive after this function
    // returns. The script is moved only now, after its counts were logged.
    auto player = std::make_shared<InputPlayer>(e, std::move(script), std::move(name));
    e.Hooks().lateFrame.push_back([player] { player->Frame(); });
}

InputPlayer::InputPlayer(engine::Engine& e, InputScript script, std::string name)
    : e_(e), script_(std::move(script)), name_(std::move(name)) {
    // Counted in script_, since the parameter has been moved from. Each hold adds one release, so
    // this room is enough for the whole replay.
    size_t holds = 0;
    for (const InputAction& a : script_.actions) holds += a.kind == InputAction::Kind::Hold;
    releases_.reserve(holds);
    steps_.reserve(8);
}

// A key still held or a wait still open counts as unfinished. The steps already run stay in steps_
// until the next action, so it is step_ against the size that tells whether some are left.
bool InputPlayer::Finished() const {
    return stopped_ || (next_ >= script_.actions.size() && step_ >= steps_.size() && releases_.empty() && waitUntil_ < 0);
}

// The canvas is scaled by height alone and centred. In a 1440 x 540 window the scale is 0.5, and
// the design point (100, 100) lands at 720 - 430 = 290, 270 - 220 = 50. In a window narrower than
// 16:9, points near the left and right edges fall outside it.
engine::Vec2 InputPlayer::DesignToWindow(engine::Vec2 design, engine::Vec2 screen) {
    const float scale = screen.y / kDesign.y;
    return screen * 0.5f + (design - kDesign * 0.5f) * scale;
}

engine::Vec2 InputPlayer::Screen() const {
    return e_.Get<engine::UiSystem>().EventScreenSize();
}

// The order matters: due key releases first, so that neither a step nor a wait can prolong a hold;
// then one pending step; then an open wait; and only when none of these holds the frame back, new
// actions.
void InputPlayer::Frame() {
    if (stopped_) return;
    const double now = e_.time.realTime;
    for (size_t i = 0; i < releases_.size();) {
        if (releases_[i].at <= now) {
            engine::PushKey(releases_[i].scancode, false);
            // The last entry fills the gap, so i stays where it is to check that one too. The
            // order of releases_ carries no meaning.
            releases_[i] = releases_.back();
            releases_.pop_back();
        } else {
            ++i;
        }
    }
    // The frame ends even after the last step, so the next action's events never share a frame
    // with this one's release.
    if (step_ < steps_.size()) {
        steps_[step_++]();
        return;
    }
    // A time of 0 or more in waitUntil_ marks an open wait. The label is looked for before the
    // deadline is checked, so one that shows up in the last moment still counts, and the settling
    // second may run past the deadline. Afterwards control falls through to the actions, in the
    // same frame.
    if (waitUntil_ >= 0) {
        if (waitFound_ >= 0) {
            // Found: a second more while the screen fades in.
            if (now < waitFound_ + kWaitSettle) return;
            waitUntil_ = waitFound_ = -1;
        } else if (AnyPressable(e_, waitFor_)) {
            engine::Log::Info("INPUT|t={:.2f} line={} \"{}\" is on screen", now, waitLine_, waitFor_);
            waitFound_ = now;
            return;
        } else if (now > waitUntil_) {
            engine::Log::Error("INPUT|{}:{}: wait \"{}\": nothing visible and active showed it in time; quitting "
                               "with exit code {}", name_, waitLine_, waitFor_, ExitNotOnScreen);
            waitUntil_ = -1;
            stopped_ = true;
            e_.RequestQuit(ExitNotOnScreen);
            return;
        } else {
            return;
        }
    }
    // Actions run in file order, each once its time has come; one that takes several frames holds
    // back the ones after it until it is done.
    while (!stopped_ && waitUntil_ < 0 && step_ >= steps_.size() && next_ < script_.actions.size() &&
           script_.actions[next_].at <= now) {
        // Quick actions such as a shot can follow each other within one frame; a tap leaves a step
        // and a wait sets waitUntil_, and either ends the loop. Times are not shifted by a delay:
        // if a wait begun at 2 s finds its label at 7 s, an action due at 3 s runs at about 8 s.
        steps_.clear();
        step_ = 0;
        Start(script_.actions[next_++]);
    }
}

// The pointer is moved and pressed now and released by a step on the next frame, so down and up
// reach the game as two separate frames. The caller must have emptied steps_, as Frame does before
// Start.
void InputPlayer::Tap(engine::Vec2 window) {
    engine::PushPointerMove(window);
    engine::PushPointerButton(window, true);
    steps_.push_back([window] { engine::PushPointerButton(window, false); });
}

void InputPlayer::Fail(const InputAction& a, const char* what) {
    engine::Log::Error("INPUT|{}:{}: {} \"{}\": no visible, active {} shows it; quitting with exit code {}", name_,
                       a.line, InputActionName(a.kind), a.text, what, ExitNotOnScreen);
    // Stops the replay at once, so no later action runs on a screen the script did not expect
    // while the quit is on its way.
    stopped_ = true;
    e_.RequestQuit(ExitNotOnScreen);
}

// Begins one action: what can happen now is pushed here, the rest is left in steps_, releases_ or
// the wait fields for Frame to finish.
void InputPlayer::Start(const InputAction& a) {
    using Kind = InputAction::Kind;
    const std::string head = fmt::format("INPUT|t={:.2f} line={} {}", e_.time.realTime, a.line, InputActionName(a.kind));
    switch (a.kind) {
        case Kind::Tap: {
            // Only tap needs this conversion: the targets found for press and field already carry
            // window pixels.
            const engine::Vec2 w = DesignToWindow(a.point, Screen());
            engine::Log::Info("{} x={:g} y={:g} at={:.0f},{:.0f}", head, a.point.x, a.point.y, w.x, w.y);
            Tap(w);
            return;
        }
        case Kind::Press: {
            const engine::UiTarget t = engine::FindPressable(e_, a.text);
            if (!t) return Fail(a, "button or card");
            engine::Log::Info("{} \"{}\" node={} at={:.0f},{:.0f}", head, a.text, t.node->Name(), t.window.x, t.window.y);
            Tap(t.window);
            return;
        }
        case Kind::Field: {
            const engine::UiTarget t = engine::FindInputField(e_, a.text);
            if (!t) return Fail(a, "input box");
            engine::Log::Info("{} \"{}\" node={} at={:.0f},{:.0f}", head, a.text, t.node->Name(), t.window.x, t.window.y);
            // A tap focuses it; once it has focus, Ctrl+A selects its text so typing replaces it.
            Tap(t.window);
            // The whole field action takes four frames: pointer down, pointer up, Ctrl+A down,
            // Ctrl+A up. Ctrl goes down first and comes up last, so the A is never a key on its
            // own.
            const int ctrl = engine::ScancodeFromKeyName("Left Ctrl"), keyA = engine::ScancodeFromKeyName("A");
            steps_.push_back([ctrl, keyA] {
                engine::PushKey(ctrl, true);
                engine::PushKey(keyA, true);
            });
            steps_.push_back([ctrl, keyA] {
                engine::PushKey(keyA, false);
                engine::PushKey(ctrl, false);
            });
            return;
        }
        case Kind::Key: {
            engine::Log::Info("{} {}", head, engine::KeyNameOfScancode(a.scancode));
            const int sc = a.scancode;
            engine::PushKey(sc, true);
            steps_.push_back([sc] { engine::PushKey(sc, false); });
            return;
        }
        case Kind::Hold:
            engine::Log::Info("{} {} s={:g}", head, engine::KeyNameOfScancode(a.scancode), a.seconds);
            engine::PushKey(a.scancode, true);
            // Counted from the real start and not from the time in the script: a 3 s hold that
            // begins late at 2.4 s ends at 5.4 s. As it is no step, the following actions can run
            // while the key is down.
            releases_.push_back({e_.time.realTime + a.seconds, a.scancode});
            return;
        case Kind::Text: {
            // Missing focus is only noted in the log; the text is pushed all the same.
            engine::Log::Info("{} \"{}\" bytes={}{}", head, a.text, a.text.size(),
                              e_.input.TextInputRequested() ? "" : " (no box has focus)");
            std::string_view rest = a.text;
            bool first = true;
            while (!rest.empty()) {
                // The cut must not split a UTF-8 character, so it moves back while the byte after
                // it is a continuation byte (binary 10xxxxxx). With a two-byte character at bytes
                // 223 and 224 of a 300-byte text, n drops from 224 to 223, and the pieces are 223
                // and 77 bytes.
                size_t n = std::min(kTextPerFrame, rest.size());
                while (n < rest.size() && n > 0 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) --n;
                // Bytes that are all continuation bytes would bring n down to 0 and the loop would
                // never end; such a text is cut at the plain limit.
                if (n == 0) n = std::min(kTextPerFrame, rest.size());
                const std::string piece(rest.substr(0, n));
                rest.remove_prefix(n);
                // The first piece goes out now, each further one on a frame of its own, which
                // keeps every frame below the input's limit.
                if (first)
                    engine::PushText(piece);
                else
                    steps_.push_back([piece] { engine::PushText(piece); });
                first = false;
            }
            return;
        }
        case Kind::Shot:
            engine::Log::Info("{} {}", head, a.text);
            engine::CaptureScreen(e_, a.text);
            return;
        case Kind::Wait:
            engine::Log::Info("{} \"{}\" s={:g}", head, a.text, a.seconds);
            waitFor_ = a.text;
            waitLine_ = a.line;
            // The limit runs from the moment the wait begins, so a wait that starts late still
            // gets its full time.
            waitUntil_ = e_.time.realTime + a.seconds;
            waitFound_ = -1;
            return;
        case Kind::Quit:
            engine::Log::Info("{}", head);
            // Quitting goes through the event queue too, unlike the failures, which ask the engine
            // directly with an exit code.
            engine::PushQuit();
            stopped_ = true;
            return;
    }
}
