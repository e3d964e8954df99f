// RoutePath: the stage's centre line, its wrapped indexing and the nearest-point searches.
#include "common/route_path.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "common/mats.h"

RoutePath* RoutePath::Instance = nullptr;

namespace {
float PlanDistance2(engine::Vec3 a, engine::Vec3 b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Brings any index into 0..n-1, for n above 0. C++ remainders keep the sign, hence the added n:
// with n = 100, -1 stays -1, then becomes 99.
int Wrap(long long i, int n) { return int(((i % n) + n) % n); }
}  // namespace

void RoutePath::Awake() { Instance = this; }

void RoutePath::OnDestroy() {
    // If another route has already taken over as current, destroying this one must not clear its
    // pointer.
    if (Instance == this) Instance = nullptr;
}

engine::Vec3 RoutePath::Point(int i) const {
    int n = Count();
    if (n == 0) return engine::Vec3(0);
    return points[size_t(((i % n) + n) % n)];
}

engine::Vec3 RoutePath::Tangent(int i) const {
    // Spans both neighbours, so the direction turns evenly through a bend. Height is dropped
    // before measuring, so a slope still gives a unit vector. In a loop of one or two points both
    // neighbours are the same point, and the result is forward.
    engine::Vec3 d = Point(i + 1) - Point(i - 1);
    d.y = 0;
    float len2 = d.x * d.x + d.z * d.z;
    if (len2 < 0.0001f) return engine::kForward;
    return d / std::sqrt(len2);
}

int RoutePath::Nearest(engine::Vec3 pos, int hint, int window) const {
    int n = Count();
    if (n == 0) return 0;
    int wrapped = Wrap(hint, n);
    if (window < 0) return wrapped;
    // Past the first n candidates every index repeats, and a repeat is never strictly nearer.
    long long first = (long long)hint - window;
    // With 100 points, hint 2 and window 5, the walk starts at -3, wrapped to 97, and visits 11
    // points up to 7. The 64-bit sums keep a huge window from overflowing.
    long long candidates = std::min<long long>(2LL * window + 1, n);
    // Every car asks several times a fixed step: the index steps on and wraps by hand rather than by a
    // division per candidate.
    int best = Wrap(first, n);
    float bestD = PlanDistance2(points[size_t(best)], pos);
    int i = best;
    for (long long k = 1; k < candidates; ++k) {
        if (++i == n) i = 0;
        float d = PlanDistance2(points[size_t(i)], pos);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// Unlike Nearest, this has no hint to hold it to one stretch: where the track passes close to
// itself, it may answer with the other stretch.
int RoutePath::NearestGlobal(engine::Vec3 pos) const {
    if (Count() == 0) return 0;
    int best = 0;
    float bestD = PlanDistance2(points[0], pos);
    for (int i = 1; i < Count(); ++i) {
        float d = PlanDistance2(points[size_t(i)], pos);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// The flags are read once, here, so they must be set before the route starts; changing them later
// builds or removes nothing.
void RoutePath::Start() {
    if (snow) BuildSnow();
    if (storm) BuildStorm();
}

void RoutePath::BuildSnow() {
    engine::Node* n = GetEngine().CreateNode("Snow", &GetNode());
    engine::ParticleSystemDef d;
    d.looping = true;
    d.startLifetime = engine::FloatRange{5};
    d.startSpeed = engine::FloatRange{0};
    d.startSize = engine::FloatRange{0.12f, 0.3f};
    d.startColor.min = d.startColor.max = {1, 1, 1, 0.9f};
    d.gravityModifier = 0.35f;
    // Matches 300 flakes a second living 5 s each; raising the rate or lifetime alone would run
    // into this cap.
    d.maxParticles = 1500;
    d.simulationSpace = engine::SimulationSpace::World;
    d.emission.rateOverTime = 300;
    d.shape.shape = engine::EmitterShape::Box;
    d.shape.boxSize = {60, 1, 60};
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.space = engine::SimulationSpace::World;
    d.velocityOverLifetime.x = {-1.5f, 1.5f};
    d.velocityOverLifetime.y = {-0.2f, 0.2f};
    d.velocityOverLifetime.z = {-1.5f, 1.5f};
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    ps->material = Mats::Unlit({1, 1, 1, 1}, Mats::SoftCircle(32));
    ps->material->shade = 2;  // lit by the stage's light, not glowing at night
    snowRoot = n;
}

void RoutePath::BuildStorm() {
    engine::Node* n = GetEngine().CreateNode("SandStorm", &GetNode());
    engine::ParticleSystemDef d;
    d.looping = true;
    d.startLifetime = engine::FloatRange{5};
    d.startSpeed = engine::FloatRange{0};
    d.startSize = engine::FloatRange{10, 22};
    d.startColor.min = d.startColor.max = {0.93f, 0.78f, 0.52f, 0.2f};
    d.maxParticles = 220;
    d.simulationSpace = engine::SimulationSpace::World;
    d.emission.rateOverTime = 6;  // set every frame from the storm's swell
    d.shape.shape = engine::EmitterShape::Box;
    d.shape.boxSize = {90, 8, 90};
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.space = engine::SimulationSpace::World;
    // The range is wholly positive in world space, so the sand blows towards +x whichever way the
    // camera looks, while snow drifts both ways.
    d.velocityOverLifetime.x = {10, 15};
    d.velocityOverLifetime.y = {-0.4f, 0.4f};
    d.velocityOverLifetime.z = {-2, 2};
    d.colorOverLifetime.enabled = true;
    d.colorOverLifetime.gradient.colorKeys = {{{1, 1, 1, 1}, 0}, {{1, 1, 1, 1}, 1}};
    // Over a 5 s life a puff fades in for 1.25 s, holds until 3.5 s and fades out by the end, so
    // these large sprites don't pop in or vanish abruptly.
    d.colorOverLifetime.gradient.alphaKeys = {{0, 0}, {1, 0.25f}, {1, 0.7f}, {0, 1}};
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    ps->material = Mats::Unlit({1, 1, 1, 1}, Mats::SoftCircle(64));
    ps->material->shade = 2;
    stormPs = ps;
}

void RoutePath::LateUpdate() {
    engine::ParticleSystem* ps = stormPs.Get();
    if (ps) {
        // The storm swells and fades over minutes, between 6 and 76 particles a second.
        double t = GetEngine().time.gameTime;
        // Two sines of about 57 s and 170 s multiply into an uneven swell. The sum can run from
        // -0.2 to 1.2, so the clamp holds lulls at 0 and peaks at 1. Squaring favours the calm: a
        // = 0.5 gives 23.5 particles a second, not 41.
        float a = std::clamp(float(0.5 + 0.7 * std::sin(0.11 * t) * std::sin(0.037 * t + 1)), 0.0f, 1.0f);
        ps->SetEmissionRate(6 + 70 * a * a);
    }
    engine::Node* snowNode = snowRoot.Get();
    // Both handles are empty on a stage without weather, which then skips the camera lookup.
    if (!ps && !snowNode) return;
    engine::Camera* cam = engine::Camera::Main();
    if (!cam) return;
    engine::Node& c = cam->GetNode();
    // The emitters move with the camera; the particles, simulated in the world, stay where they fell.
    if (ps) ps->GetNode().SetPosition(c.Position() + c.Forward() * 25.0f + engine::Vec3(0, 2, 0));
    // The 60 m box reaches 30 m each way from its centre, so placed 12 m ahead of a level camera
    // it still covers the space around it.
    if (snowNode) snowNode->SetPosition(c.Position() + c.Forward() * 12.0f + engine::Vec3(0, 8, 0));
}
