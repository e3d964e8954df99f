// The ground probe: the highest surface under a point that is not more than 6 m above it, ignoring one
// object (usually the car asking). The camera, respawns, the podium and the jump replay rely on it.
#pragma once

#include "engine/core/math.h"

namespace engine {
class Node;
}

struct Ground {
    static constexpr float RayLift = 400;  // the ray starts this far above the point
    static constexpr float RayLength = 900;
    static constexpr float MaxAbove = 6;  // surfaces higher above the point than this are skipped

    // True when ground was found, with point on it; otherwise point is pos.
    static bool Find(engine::Vec3 pos, const engine::Node* ignoreRoot, engine::Vec3& point);
};
