// Spectator spots and their hop.
#include "ui/podium/podium_crowd.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "ui/podium/podium.h"

// Chooses where spectators stand and makes them hop. Layout returns plain spots in arena
// coordinates, and Podium::BuildCrowd turns each into a node whose Cheer takes over the spot's
// phase and speed. Start records the resting height that Update hops from, so it must run after
// the node is placed and before the first Update.
float Cheer::Height(double realTime) const {
    return baseY + 0.06f * std::fabs(std::sin(float(realTime) * speed + phase));
}

void Cheer::Start() { baseY = GetNode().LocalPosition().y; }

void Cheer::Update() {
    engine::Node& n = GetNode();
    engine::Vec3 p = n.LocalPosition();
    p.y = Height(GetEngine().time.realTime);
    n.SetLocalPosition(p);
}

std::vector<CrowdSpot> PodiumCrowd::Layout(int figureKinds) {
    std::vector<CrowdSpot> spots;
    if (figureKinds <= 0) return spots;
    // The fixed seed repeats the same crowd for a given figureKinds; adding or reordering draws
    // changes every later spot.
    engine::Rng rng(11);
    auto finish = [&](CrowdSpot s) {
        s.figure = rng.Range(0, figureKinds);
        float r = rng.Value();
        s.phase = 6.28f * r;
        r = rng.Value();
        s.speed = 3.5f + 2 * r;
        spots.push_back(s);
    };
    // Two front rows before the steps, the second one offset by half a seat.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 8; ++j) {
            CrowdSpot s;
            float r = rng.Value();
            s.uv.x = (i == 1 ? 1.1f : 0.0f) + 2.35f * float(j) - 8.2f + 0.7f * (r - 0.5f);
            r = rng.Value();
            s.uv.y = -5.8f - 1.6f * float(i) - 0.5f * r;
            s.scale = 0.82f;
            finish(s);
        }
    // Blocks of six rows behind each fence line, standing a little irregularly, with a few gaps.
    for (int side : {-1, 1}) {
        engine::Vec2 p{Podium::FenceNear.x * float(side), Podium::FenceNear.y};
        engine::Vec2 q{Podium::FenceFar.x * float(side), Podium::FenceFar.y};
        engine::Vec2 d = q - p;
        float len = glm::length(d);
        engine::Vec2 dir = d / len;
        // A perpendicular to the fence, flipped below if needed so that the rows grow away from
        // the arena's centre line on both sides.
        engine::Vec2 out{dir.y, -dir.x};
        if (out.x * float(side) < 0) out = -out;
        for (int j = 0; j < 6; ++j)
            for (float l = 0.5f; l < len - 0.5f; l += 0.95f) {
                if (rng.Value() < 0.07f) continue;
                CrowdSpot s;
                // Separate statements fix the order of the two draws, which a single expression
                // would not guarantee.
                float r1 = rng.Value();
                float r2 = rng.Value();
                // Row 0 stands 0.75 to 1.05 behind the fence, and each further row one unit
                // deeper.
                s.uv = p + dir * (l + 0.4f * (r1 - 0.5f)) + out * (float(j) + 0.9f + 0.3f * (r2 - 0.5f));
                s.scale = 1;
                finish(s);
            }
    }
    return spots;
}
