// The centre line of a stage's track: a closed loop of points in driving order, about 4 m apart,
// with the corridor width, grip and colours of the stage. Exactly one route is current at a time.
#pragma once

#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"

namespace engine {
class Node;
class ParticleSystem;
}  // namespace engine

class RoutePath : public engine::Component {
public:
    static RoutePath* Instance;

    std::vector<engine::Vec3> points;
    float worldSize = 2400;  // nominal side of the stage's world, m
    float wallOffset = 21;   // centre line to the edge of the drivable corridor, m
    float grip = 1;
    engine::Color trackColor{0.32f, 0.22f, 0.12f, 0.55f};
    engine::Color dustColor{0.95f, 0.86f, 0.70f, 0.60f};
    bool storm = false;
    bool snow = false;

    // Built at start when snow or storm is set; they follow the camera.
    engine::Weak<engine::Node> snowRoot;
    engine::Weak<engine::ParticleSystem> stormPs;

    int Count() const { return int(points.size()); }
    // Any index, negative ones included, addresses the loop.
    engine::Vec3 Point(int i) const;
    // Horizontal unit direction of the loop at i; forward when its neighbours coincide in plan.
    engine::Vec3 Tangent(int i) const;
    // The point nearest to pos in plan among hint - window .. hint + window (wrapped), examined upwards:
    // of equally near points the one furthest back wins. A negative window gives the wrapped hint.
    int Nearest(engine::Vec3 pos, int hint, int window) const;
    // The point nearest to pos in plan over the whole loop, the lowest index winning a tie; 0 when empty.
    int NearestGlobal(engine::Vec3 pos) const;

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void BuildSnow();
    void BuildStorm();
};
