// Made-up player input (a script, a reproduction of a bug) pushed into SDL's event queue, so it reaches
// the game the way a player's does: the back end's pump polls it and the one translation of SDL events
// (FeedSdlEvent) turns it into Input. Positions are window pixels, origin top left, y down.
#pragma once

#include <string_view>

#include "engine/core/math.h"

namespace engine {

// SDL's event queue, started on its own when no window started it (headless, offscreen) so that those
// back ends poll it too. True when the queue runs; logged when it cannot.
bool StartEventQueue();
bool EventQueueRunning();

// The scancode of an SDL key name ("Escape", "Return", "Space", "A", "Left"; any case), 0 for a name
// SDL does not know.
int ScancodeFromKeyName(std::string_view name);
// SDL's own name for a scancode ("Escape"), for log lines.
const char* KeyNameOfScancode(int scancode);

// Each pushes one event (PushText one per 31-byte piece, cut between characters); false when the
// queue is not running or is full.
bool PushPointerMove(Vec2 window);
bool PushPointerButton(Vec2 window, bool down);  // the left button
bool PushKey(int scancode, bool down);
bool PushText(std::string_view utf8);
bool PushQuit();

}  // namespace engine
