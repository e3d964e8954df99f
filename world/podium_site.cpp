// PodiumSite: scoring the candidate stretches beside the route.
#include "world/podium_site.h"

#include <limits>

#include "common/route_path.h"
#include "world/ground.h"

namespace {
// A length of 0.00001 or less gives zero instead of a division by almost nothing. The y part is
// kept, so the result is level only when the input is.
engine::Vec3 FlatNormal(engine::Vec3 v) {
    float len = glm::length(v);
    return len > 0.00001f ? v / len : engine::Vec3(0);
}
}  // namespace

PodiumSite PodiumSite::Choose(const RoutePath& route) {
    return Choose(route, [](engine::Vec3 from, engine::Vec3& hit) { return Ground::Find(from, nullptr, hit); });
}

PodiumSite PodiumSite::Choose(const RoutePath& route, const Probe& probe) {
    PodiumSite site;
    site.center = route.Point(22);
    const int n = route.Count();
    if (n >= 13) {
        float best = std::numeric_limits<float>::max();
        // Six points at either end of the list are left out: 13 points leave just i = 6, and 20
        // leave 6, 9 and 12.
        for (int i = 6; i < n - 6; i += 3) {
            engine::Vec3 p = route.Point(i);
            engine::Vec3 side = FlatNormal(glm::cross(engine::kUp, route.Tangent(i)));
            for (float s : {-1.0f, 1.0f}) {
                engine::Vec3 a = s * side;
                engine::Vec3 w = FlatNormal(glm::cross(engine::kUp, a));
                int hits = 0;
                float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
                for (int k = -1; k <= 1; ++k)
                    for (int l = -4; l <= 3; ++l) {
                        // Rows lie at -15, 0 and 15 m along the road; columns run from 5 * -4 + 1
                        // = -19 m to 5 * 3 + 1 = 16 m across it.
                        engine::Vec3 from = p + w * (15.0f * float(k)) + a * (5.0f * float(l) + 1);
                        from.y = p.y + 8;
                        engine::Vec3 hit;
                        if (!probe(from, hit)) continue;
                        ++hits;
                        lo = std::min(lo, hit.y);
                        hi = std::max(hi, hit.y);
                    }
                // Two of the 24 rays may miss. With 20 hits the score is 102, which loses to a
                // fuller grid whose heights differ by less.
                float score = hits >= 22 ? hi - lo : 100.0f + float(22 - hits);
                if (score < best) {
                    best = score;
                    site.center = p;
                    site.across = a;
                    site.routeIndex = i;
                    site.score = score;
                }
            }
        }
    }
    engine::Vec3 from = site.center + engine::Vec3(0, 8, 0), hit;
    if (probe(from, hit)) site.center.y = hit.y;
    return site;
}
