// Injected events: SDL events filled in as SDL itself would fill them for a mouse, a keyboard and the
// text of an input method, then pushed to the queue the back ends poll.
#include "engine/platform/event_injection.h"

#include <SDL.h>

#include <string>

#include "engine/core/log.h"

namespace engine {
namespace {
bool Push(SDL_Event& ev) {
    if (!EventQueueRunning()) return false;
    ev.common.timestamp = SDL_GetTicks();
    if (SDL_PushEvent(&ev) == 1) return true;
    Log::Warn("INPUT|an injected event was refused: {}", SDL_GetError());
    return false;
}

SDL_Window* FocusWindow() {
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
}

Uint32 FocusWindowId() {
    SDL_Window* w = FocusWindow();
    return w ? SDL_GetWindowID(w) : 0;
}
}  // namespace

bool StartEventQueue() {
    if (EventQueueRunning()) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        Log::Error("INPUT|SDL's event queue would not start: {}", SDL_GetError());
        return false;
    }
    return true;
}

bool EventQueueRunning() {
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

int ScancodeFromKeyName(std::string_view name) {
    const std::string n(name);
    const SDL_Scancode sc = SDL_GetScancodeFromName(n.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return int(sc);
    // Key names as SDL spells the key codes ("Keypad Enter"), in case the scancode table lacks one.
    const SDL_Keycode k = SDL_GetKeyFromName(n.c_str());
    return k == SDLK_UNKNOWN ? 0 : int(SDL_GetScancodeFromKey(k));
}

const char* KeyNameOfScancode(int scancode) {
    return SDL_GetScancodeName(SDL_Scancode(scancode));
}

bool PushPointerMove(Vec2 window) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = FocusWindowId();
    ev.motion.which = 0;  // a mouse, not SDL_TOUCH_MOUSEID
    ev.motion.x = int(window.x);
    ev.motion.y = int(window.y);
    return Push(ev);
}

bool PushPointerButton(Vec2 window, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = FocusWindowId();
    ev.button.which = 0;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = int(window.x);
    ev.button.y = int(window.y);
    return Push(ev);
}

bool PushKey(int scancode, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = FocusWindowId();
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = 0;
    ev.key.keysym.scancode = SDL_Scancode(scancode);
    ev.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    ev.key.keysym.mod = KMOD_NONE;
    return Push(ev);
}

bool PushText(std::string_view utf8) {
    constexpr size_t room = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
    while (!utf8.empty()) {
        size_t n = std::min(room, utf8.size());
        // Cut before a continuation byte, so every event holds whole characters.
        while (n < utf8.size() && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
        if (n == 0) n = std::min(room, utf8.size());  // not UTF-8: pass the bytes on as they are
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = FocusWindowId();
        utf8.copy(ev.text.text, n);
        ev.text.text[n] = '\0';
        if (!Push(ev)) return false;
        utf8.remove_prefix(n);
    }
    return true;
}

bool PushQuit() {
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    return Push(ev);
}

}  // namespace engine
