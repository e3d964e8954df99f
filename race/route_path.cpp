#include "race/route_path.h"

#include <cmath>

RoutePath* RoutePath::Instance = nullptr;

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
    if (len2 < 0.0001f) return engine::kForward;
    return d / std::sqrt(len2);
}
