// RoutePath: the stage's centre line, its wrapped indexing and the nearest-point searches.
#include "race/route_path.h"

#include <algorithm>
#include <cmath>

// Tells where on the stage's centre line a position lies and which way the line runs there. The
// line counts as a closed loop, so indices off either end wrap round. Nearest searches a window
// about a known index and NearestGlobal the whole line, both by squared distance in plan, so
// height plays no part.
RoutePath* RoutePath::Instance = nullptr;

namespace {
float PlanDistance2(engine::Vec3 a, engine::Vec3 b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// % keeps the sign of its left side, hence the second step: for n = 10, -3 stays -3 and then
// becomes 7.
int Wrap(long long i, int n) { return int(((i % n) + n) % n); }
}  // namespace

void RoutePath::Awake() { Instance = this; }

void RoutePath::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

engine::Vec3 RoutePath::Point(int i) const {
    int n = Count();
    if (n == 0) return engine::Vec3(0);
    return points[size_t(((i % n) + n) % n)];
}

engine::Vec3 RoutePath::Tangent(int i) const {
    engine::Vec3 d = Point(i + 1) - Point(i - 1);
    d.y = 0;
    float len2 = d.x * d.x + d.z * d.z;
    // Neighbours under 0.01 apart in plan, as on a one-point line, give no direction to divide by.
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
    long long candidates = std::min<long long>(2LL * window + 1, n);
    int best = Wrap(first, n);
    float bestD = PlanDistance2(points[size_t(best)], pos);
    for (long long k = 1; k < candidates; ++k) {
        int i = Wrap(first + k, n);
        float d = PlanDistance2(points[size_t(i)], pos);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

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
