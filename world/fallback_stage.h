// The flat stage a race runs on when a stage's scene is missing (or with "-flat"): a sand-coloured
// plane with a collider, a sun if the scene has none, and a 440-point ring route of radius 280 m.
#pragma once

namespace engine {
class Engine;
class Node;
}  // namespace engine

struct FallbackStage {
    static constexpr int RoutePoints = 440;
    static constexpr float RingRadius = 280;

    // Builds it under one root "FallbackStage", so a real stage can clear it away in one go.
    static engine::Node* Build(engine::Engine& e);
};
