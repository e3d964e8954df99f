// The stage's spots come alive for a race: a Pickup, JumpZone or WaterPuddle on each of the stage's
// "PickupSpot", "JumpSpot" and "PuddleSpot" nodes, on nodes of the race's own that go with the race.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/lifetime.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine
class CarController;
class RaceHud;

struct RaceSpots {
    struct Setup {
        CarController* player = nullptr;  // the car the jump zones throw
        std::function<bool()> isLive;     // whether the race runs; none: while the clock runs
        RaceHud* hud = nullptr;
    };
    // Every spot under root (the stage's "Spots"); each node made is added to spawned. The spots' own
    // trigger boxes rest while the race's objects stand on them.
    static void Spawn(engine::Engine& e, engine::Node* root, const Setup& setup,
                      std::vector<engine::Weak<engine::Node>>& spawned);
};
