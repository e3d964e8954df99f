// The one pump from SDL's queue into the engine, shared by every back end: the window's events, and
// what was injected into the queue (engine/platform/event_injection.h) whichever back end runs.
#pragma once

union SDL_Event;

namespace engine {

class Engine;

// Polls every queued event: a quit request ends the run with code 0, and each goes through
// FeedSdlEvent into the engine's input. `own`, when given, sees each event first (the window's
// fullscreen keys). Does nothing while SDL's event queue is not running.
void PumpSdlQueue(Engine& e, void (*own)(const SDL_Event&, void*) = nullptr, void* context = nullptr);

}  // namespace engine
