// GameFlow's race end: what happens once the player's race has its result — recording it, the
// ceremony where one is due, the ads between races and the result screen — in the order they run.
#include "common/race_records.h"
#include "game/game_flow.h"

void GameFlow::OnFinished(RaceResultPtr r) {
    DebugLast = std::move(r);
    if (DebugOnFinished && DebugOnFinished(*this, *DebugLast)) return;
}
