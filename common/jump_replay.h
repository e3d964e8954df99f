// The jump replay's flag that the chase camera follows: while a replay is in flight the camera widens
// and the game slows. The replay sets it; without a replay it stays false.
#pragma once

struct JumpReplay {
    static inline bool InFlight = false;
};
