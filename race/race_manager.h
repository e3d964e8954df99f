// A race: owns every car and object it spawns, runs the race loop and reports the player's result.
// For now it is the race's frame only: the game flow can create it, pause it, restart it and leave
// it. The grid, the cars and the race loop are built on it.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "game/race_records.h"

class RaceManager : public engine::Component {
public:
    std::function<void(RaceResultPtr)> onFinished;
    RaceConfigPtr cfg;
    bool finished = false;

    // Sets the race up over several frames, reporting 0..1 through progress.
    engine::Routine BeginRoutine(RaceConfigPtr config, std::function<void(float)> progress);
    engine::Node* PlayerCar() const { return nullptr; }
    std::string DebugInfo() const;
};
