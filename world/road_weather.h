// Mud patches in the rain and snow patches in the snow, dropped onto the ground along the route.
// They are only seen: grip comes from the weather as a whole.
#pragma once

#include "engine/core/lifetime.h"

namespace engine {
class Node;
}

struct RoadWeather {
    // "SnowOnRoad" or "MudOnRoad" under the current route, or none.
    static inline engine::Weak<engine::Node> patches;

    // Replaces the patches for this weather: mud for rain (1), snow for snow (3), none otherwise or
    // on a route of fewer than 4 points.
    static void Build(int weather);
    static void Clear();
};
