// The route: a closed loop round the stage's centre with its bends eased, and what is placed by it (the
// landmark, the jumps).
#include <algorithm>
#include <cmath>

#include "tools/stage_gen.h"

namespace stagegen {

namespace {

// A closed centripetal Catmull-Rom curve through the control points, densely sampled.
std::vector<V2> Spline(const std::vector<V2>& c, int perSegment) {
    std::vector<V2> out;
    int n = int(c.size());
    for (int i = 0; i < n; ++i) {
        V2 p0 = c[size_t((i - 1 + n) % n)], p1 = c[size_t(i)], p2 = c[size_t((i + 1) % n)],
           p3 = c[size_t((i + 2) % n)];
        auto knot = [](V2 a, V2 b) { return std::sqrt(std::max(glm::length(b - a), 1e-3f)); };
        float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        for (int k = 0; k < perSegment; ++k) {
            float t = t1 + (t2 - t1) * k / perSegment;
            V2 a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1;
            V2 a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2;
            V2 a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3;
            V2 b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2;
            V2 b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3;
            out.push_back((t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2);
        }
    }
    return out;
}

// Points `count` steps apart along a closed line, the first of them `from` metres along it (at most
// one lap before its first point).
std::vector<V2> Resample(const std::vector<V2>& line, float from, int count) {
    std::vector<float> arc(line.size() + 1, 0);
    for (size_t i = 0; i < line.size(); ++i)
        arc[i + 1] = arc[i] + glm::length(line[(i + 1) % line.size()] - line[i]);
    float total = arc.back(), step = total / float(count);
    std::vector<V2> out;
    size_t j = 0;
    for (int i = 0; i < count; ++i) {
        float want = std::fmod(from + float(i) * step + total, total);
        if (want < arc[j]) j = 0;
        while (j + 1 < arc.size() && arc[j + 1] < want) ++j;
        float t = (want - arc[j]) / std::max(arc[j + 1] - arc[j], 1e-6f);
        out.push_back(glm::mix(line[j], line[(j + 1) % line.size()], t));
    }
    return out;
}

// The radius of a closed line's bend at point i: its turn over the six steps round i.
float BendRadius(const std::vector<V2>& p, int i) {
    int n = int(p.size());
    auto at = [&](int k) { return p[size_t(((k % n) + n) % n)]; };
    V2 a = glm::normalize(at(i - 2) - at(i - 4)), b = glm::normalize(at(i + 4) - at(i + 2));
    float turn = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    float arc = 0;
    for (int k = i - 3; k < i + 3; ++k) arc += glm::length(at(k + 1) - at(k));
    return turn > 1e-6f ? arc / turn : 1e9f;
}

// Spreads every bend tighter than MinBendRadius over more of the loop: the points round it move a
// little towards the middle of their neighbours, pass after pass, until it is wide enough. Points
// `keepFrom` .. `keepTo` (the start straight) stay; the loop is then resampled with the start line
// where it was.
void EaseBends(std::vector<V2>& plan, int keepFrom, int keepTo) {
    const int n = int(plan.size());
    auto wrap = [n](int i) { return size_t(((i % n) + n) % n); };
    std::vector<uint8_t> keep(size_t(n), 0), close(size_t(n), 0);
    for (int i = keepFrom; i <= keepTo; ++i) keep[wrap(i)] = 1;
    bool eased = false;
    for (int pass = 0; pass < 2000; ++pass) {
        std::fill(close.begin(), close.end(), 0);
        bool tight = false;
        for (int i = 0; i < n; ++i)
            if (BendRadius(plan, i) < MinBendRadius) {
                tight = true;
                for (int k = -5; k <= 5; ++k) close[wrap(i + k)] = 1;
            }
        if (!tight) break;
        eased = true;
        std::vector<V2> next = plan;
        for (int i = 0; i < n; ++i)
            if (close[size_t(i)] && !keep[size_t(i)])
                next[size_t(i)] += 0.5f * (0.5f * (plan[wrap(i - 1)] + plan[wrap(i + 1)]) - plan[size_t(i)]);
        plan = next;
    }
    if (!eased) return;
    float total = 0, toStart = 0;
    for (int i = 0; i < n; ++i) {
        if (i == StartIndex) toStart = total;
        total += glm::length(plan[wrap(i + 1)] - plan[size_t(i)]);
    }
    int count = int(std::round(total / Spacing));
    plan = Resample(plan, toStart - float(StartIndex) * (total / float(count)), count);
}

}  // namespace

// The loop round the stage's centre: control points at rising angles with their own radii, the
// bottom side replaced by a long straight driven towards +x, which holds the start and the grid.
void BuildRoute(Stage& s) {
    const Style& st = s.st;
    Rng rng(s.seed ^ 0x51u);
    float ax = st.aspect, az = 1 / st.aspect;
    float limit = st.size * 0.5f - st.wallOffset - 90;
    float scale = 1;
    std::vector<V2> dense;
    float total = 0;
    std::vector<float> radii(size_t(st.controls)), jitter(size_t(st.controls));
    for (int k = 0; k < st.controls; ++k) {
        radii[size_t(k)] = 1 + st.wiggle * (rng.U() * 2 - 1);
        jitter[size_t(k)] = rng.R(-0.25f, 0.25f);
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        float R = st.radius * scale;
        float zb = -az * R;
        float half = StraightLength * 0.5f;
        std::vector<V2> ctrl;
        ctrl.push_back({-half - 80, zb});
        ctrl.push_back({-half, zb});
        ctrl.push_back({half, zb});
        ctrl.push_back({half + 80, zb});
        float skip = std::atan2(half + 170, az * R);  // the straight's share of the angles
        for (int k = 0; k < st.controls; ++k) {
            float a = -Pi / 2 + 2 * Pi * (k + 0.5f + jitter[size_t(k)]) / st.controls;
            float off = a + Pi / 2;  // 0 at the straight, rising the way the loop is driven
            if (off < skip || off > 2 * Pi - skip) continue;
            float r = R * radii[size_t(k)];
            ctrl.push_back({ax * r * std::cos(a), az * r * std::sin(a)});
        }
        // Keep the loop inside the terrain.
        for (V2& c : ctrl) c = glm::clamp(c, V2(-limit), V2(limit));
        dense = Spline(ctrl, 160);
        total = 0;
        for (size_t i = 0; i < dense.size(); ++i)
            total += glm::length(dense[(i + 1) % dense.size()] - dense[i]);
        if (total > 4700)
            scale *= 4500 / total;
        else if (total < 2300)
            scale *= 2500 / total;
        else
            break;
    }
    // The straight's beginning is control point 1, the first dense sample of segment 1.
    size_t first = 160;
    float toFirst = 0;
    for (size_t i = 0; i < first; ++i) toFirst += glm::length(dense[i + 1] - dense[i]);
    int n = int(std::round(total / Spacing));
    float step = total / float(n);
    s.plan = Resample(dense, toFirst + StartIntoStraight - StartIndex * step, n);
    EaseBends(s.plan, LevelFrom, LevelTo);
    if (st.mirror)
        for (V2& p : s.plan) p.x = -p.x;
}

V2 FromStart(const Stage& s, float ahead, float side) {
    return s.P(StartIndex) + s.T(StartIndex) * ahead + s.Right(StartIndex) * side;
}

// Inside the loop, near the style's spot ahead and to the left of the start, as far from the road as
// the search round that spot finds.
void PlaceLandmark(Stage& s) {
    V2 want = FromStart(s, s.st.landmark.x, s.st.landmark.y);
    float bestD = -1e9f;
    Rng rng(s.seed ^ 0x90u);
    for (int k = 0; k < 300; ++k) {
        const float dy = rng.R(-160, 160), dx = rng.R(-160, 160);  // see SequencedDraws
        V2 p = want + V2(dx, dy);
        if (!s.Inside(p)) continue;
        float d = std::min(s.Dist(p), 400.0f);
        // Room enough from the road, but no further from the wanted spot than it needs.
        float score = std::min(d, 190.0f) - 0.4f * glm::length(p - want);
        if (score > bestD) {
            bestD = score;
            s.feature = p;
        }
    }
    s.pond = s.feature;
    s.pondRadius = std::clamp(std::min(s.Dist(s.feature), 400.0f) - s.st.wallOffset - 45, 40.0f, 120.0f);
}

// Jumps go where the road runs straight from a little before the take-off to well past the landing: a
// car launched at 150 km/h flies some 80 m along its heading, so the road must still be under it there.
// The straightest places come first, at least 80 points apart, as many as the style asks for that stray
// less than 0.3 of the corridor from the take-off's line; a stage always gets its straightest one.
std::vector<int> JumpIndices(const Stage& s) {
    constexpr int Before = 12, After = 24, Apart = 80;
    const int n = s.N();
    const int first = StartIndex + 60, last = n - GridBack - 40;
    std::vector<std::pair<float, int>> straight;
    for (int i = first; i < last; ++i) {
        V2 t = s.T(i), p = s.P(i);
        float worst = 0;
        for (int k = -Before; k <= After; ++k) {
            V2 d = s.P(i + k) - p;
            worst = std::max(worst, std::abs(t.x * d.y - t.y * d.x));
        }
        straight.push_back({worst, i});
    }
    std::sort(straight.begin(), straight.end());
    std::vector<int> out;
    for (auto [worst, i] : straight) {
        if (int(out.size()) >= std::max(1, s.st.jumps)) break;
        if (!out.empty() && worst > 0.3f * s.st.wallOffset) break;
        if (std::all_of(out.begin(), out.end(), [i = i](int j) { return std::abs(i - j) >= Apart; }))
            out.push_back(i);
    }
    return out;
}

}  // namespace stagegen
