// Whether a LAN session is open. The LAN session installs its answer when it exists; until then every
// race is offline, the pause stops time and the jump slow motion may slow the game.
#pragma once

struct NetLink {
    static inline bool (*active)() = nullptr;
    static bool Active() { return active && active(); }
};
