// ExpertLine: the racing line by constrained smoothing of the centre line, the speed each point's
// radius allows, braking points found backwards from every bend, and a pursuit steer along it.
#include "vehicle/expert_line.h"

#include <algorithm>
#include <cmath>

#include "common/route_path.h"
#include "engine/core/node.h"
#include "vehicle/car_controller.h"

namespace {

constexpr float kG = 9.81f;
constexpr float kRadToDeg = 57.29577951f;
constexpr int kSmoothPasses = 400;
constexpr int kSpan = 3;  // neighbours either side a bend's radius is measured over (about 12 m)

engine::Vec3 RightOf(engine::Vec3 t) { return {t.z, 0, -t.x}; }

// Radius of the circle through three points in plan; very large on a straight.
float Radius(engine::Vec3 a, engine::Vec3 b, engine::Vec3 c) {
    const engine::Vec2 p(a.x, a.z), q(b.x, b.z), r(c.x, c.z);
    const float ab = glm::length(q - p), bc = glm::length(r - q), ca = glm::length(p - r);
    const float cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    if (std::fabs(cross) < 1e-4f) return 1e6f;
    return ab * bc * ca / (2 * std::fabs(cross));
}

}  // namespace

size_t ExpertLine::Wrap(int i) const {
    const int n = int(line_.size());
    return n == 0 ? 0 : size_t(((i % n) + n) % n);
}

// Measured on the sand and ice stages: at 0.9 g per unit of sideways grip the car holds the line within
// a couple of metres on ice; above it the car runs wide there (sand holds far more, helped by the
// slide damping of the driving model).
float ExpertLine::LateralG(float gripSide) { return std::clamp(0.9f * gripSide, 0.15f, 2.0f); }

void ExpertLine::Build(const RoutePath& route, float halfWidth, float lateralG, float brakeG, float topKmh) {
    const int n = route.Count();
    line_.assign(size_t(n), engine::Vec3(0));
    offset_.assign(size_t(n), 0);
    kmh_.assign(size_t(n), topKmh);
    if (n < 2 * kSpan + 1) {
        for (int i = 0; i < n; ++i) line_[size_t(i)] = route.Point(i);
        return;
    }
    std::vector<engine::Vec3> right(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) right[size_t(i)] = RightOf(route.Tangent(i));
    auto at = [&](int i) {
        const size_t k = Wrap(i);
        return route.Point(int(k)) + right[k] * offset_[k];
    };
    // Each pass sets every point's offset so that the line's curvature there is the mean of its
    // neighbours' (curvature equalisation), held inside the corridor: the line straightens where it
    // can and spreads each bend's turning over the whole width, from coarse steps to fine ones.
    auto curvature = [&](int i, int k, float off) {
        const engine::Vec3 a3 = at(i - k), c3 = at(i + k);
        const size_t m = Wrap(i);
        const engine::Vec3 b3 = route.Point(int(m)) + right[m] * off;
        const engine::Vec2 p(a3.x, a3.z), q(b3.x, b3.z), r(c3.x, c3.z);
        const float ab = glm::length(q - p), bc = glm::length(r - q), ca = glm::length(p - r);
        const float cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        const float den = ab * bc * ca;
        return den > 1e-6f ? 2 * cross / den : 0.0f;  // signed: 1 / radius
    };
    // Held to the centre line (no width) there is nothing to straighten.
    const int passes = halfWidth > 0 ? kSmoothPasses / 5 : 0;
    for (int k : {12, 6, 3, 2, 1})
        for (int pass = 0; pass < passes; ++pass)
            for (int i = 0; i < n; ++i) {
                float& o = offset_[Wrap(i)];
                const float want = 0.5f * (curvature(i - k, k, offset_[Wrap(i - k)]) +
                                           curvature(i + k, k, offset_[Wrap(i + k)]));
                const float now = curvature(i, k, o);
                const float slope = (curvature(i, k, o + 0.1f) - now) / 0.1f;
                if (std::fabs(slope) < 1e-7f) continue;
                o = std::clamp(o + 0.8f * (want - now) / slope, -halfWidth, halfWidth);
            }
    for (int i = 0; i < n; ++i) line_[size_t(i)] = at(i);

    // The most each point's bend allows, then backwards from every bend the speed from which the car
    // can still brake down to it; twice round so the loop's seam is settled too.
    const float topMs = topKmh / 3.6f;
    std::vector<float> ms(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float r = Radius(Point(i - kSpan), Point(i), Point(i + kSpan));
        ms[size_t(i)] = std::min(topMs, std::sqrt(lateralG * kG * r));
    }
    for (int round = 0; round < 2; ++round)
        for (int i = n - 1; i >= 0; --i) {
            const size_t next = Wrap(i + 1);
            const float ds = glm::length(Point(i + 1) - Point(i));
            ms[size_t(i)] = std::min(ms[size_t(i)], std::sqrt(ms[next] * ms[next] + 2 * brakeG * kG * ds));
        }
    for (int i = 0; i < n; ++i) kmh_[size_t(i)] = ms[size_t(i)] * 3.6f;
}

ExpertLine::Pilot ExpertLine::Drive(const CarController& car, int& idx) const {
    Pilot p;
    const int n = Count();
    if (n == 0) return p;
    const engine::Node& node = car.GetNode();
    const engine::Vec3 pos = node.Position();
    // The nearest line point a little behind to well ahead of the last one.
    int best = idx;
    float bestD = 1e30f;
    for (int k = -8; k <= 30; ++k) {
        const engine::Vec3 d = Point(idx + k) - pos;
        const float d2 = d.x * d.x + d.z * d.z;
        if (d2 < bestD) {
            bestD = d2;
            best = idx + k;
        }
    }
    if (bestD > 30 * 30)  // put back elsewhere, or a first call: look over the whole line
        for (int k = 0; k < n; ++k) {
            const engine::Vec3 d = Point(k) - pos;
            const float d2 = d.x * d.x + d.z * d.z;
            if (d2 < bestD) {
                bestD = d2;
                best = k;
            }
        }
    idx = int(Wrap(best));
    const float kmh = car.SpeedKmh();
    // Aim further along the line the faster the car goes (about half a second ahead).
    const float reach = std::clamp(5 + 0.5f * kmh / 3.6f, 8.0f, 34.0f);
    int aim = idx;
    for (float run = 0; run < reach && aim < idx + n; ++aim) run += glm::length(Point(aim + 1) - Point(aim));
    const engine::Vec3 local = node.InverseTransformPoint(Point(aim));
    p.steer = std::clamp(std::atan2(local.x, local.z) * kRadToDeg / 22, -1.0f, 1.0f);
    // What the line allows over the next few metres: the car reacts a moment late.
    float target = Speed(idx);
    for (int k = 1; k <= 3; ++k) target = std::min(target, Speed(idx + k));
    p.target = target;
    p.gas = kmh < target - 1;
    p.brake = kmh > target + 4;
    return p;
}
