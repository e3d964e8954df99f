// Where the podium ceremony stands: the flattest stretch beside the route, probed on a 3 x 8 grid
// of ground rays either side of every third route point.
#pragma once

#include <functional>

#include "engine/core/math.h"

class RoutePath;

struct PodiumSite {
    engine::Vec3 center{0};
    engine::Vec3 across{0, 0, 1};  // the podium row lies along this
    int routeIndex = 22;
    float score = 0;

    // The ground under a point, as Ground::Find answers (tests give their own).
    using Probe = std::function<bool(engine::Vec3 from, engine::Vec3& hit)>;

    // The site for the route: route point 22 facing world forward on routes of 12 points or fewer,
    // else the candidate with the lowest score (ties keep the earlier one). The centre stands on the
    // ground found 8 m above it, or at the route point's height.
    static PodiumSite Choose(const RoutePath& route, const Probe& probe);
    static PodiumSite Choose(const RoutePath& route);  // with the real ground probe
};
