// Whether the player's car is in a jump that a jump zone launched: while it is, the chase camera widens
// and slows the game. The jump tracker (race/jump_replay.h) installs its answer when it is first used;
// until then nobody is flying.
#pragma once

struct JumpFlight {
    static inline bool (*inFlight)() = nullptr;
    static bool InFlight() { return inFlight && inFlight(); }
};
