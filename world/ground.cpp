// Ground probe: one downward ray, every hit, the highest one not too far above the point.
#include "world/ground.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/physics_world.h"

bool Ground::Find(engine::Vec3 pos, const engine::Node* ignoreRoot, engine::Vec3& point) {
    point = pos;
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) {
        engine::Log::Warn("GROUND|probe at a non-finite point: no ground");
        return false;
    }
    engine::Engine* e = engine::Engine::CurrentOrNull();
    if (!e) return false;
    auto hits =
        e->Get<engine::PhysicsWorld>().RaycastAll(pos + engine::kUp * RayLift, -engine::kUp, RayLength);
    float best = std::numeric_limits<float>::lowest();
    bool found = false;
    for (const engine::RayHit& h : hits) {
        if (ignoreRoot && (h.node == ignoreRoot || h.node->IsDescendantOf(ignoreRoot))) continue;
        if (h.point.y > pos.y + MaxAbove) continue;
        if (!(h.point.y > best)) continue;  // of equal heights the first hit stays
        best = h.point.y;
        point = h.point;
        found = true;
    }
    return found;
}
