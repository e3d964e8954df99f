// The props' meshes: rocks, plants, ruins, monuments and the water sheet, each made of faceted parts.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/stage_gen.h"

namespace stagegen {

// Builds the stage's props out of simple faceted solids. The three MeshB methods append frustums,
// boxes and blobs to a mesh, handing Tri and Quad a point on the inner side of each face. A
// builder adds its parts round the prop's own origin, with y up, then sets the collider and other
// settings. It returns through Finish, which measures the mesh and so must come after the last
// part. Random variation comes from an Rng passed by reference, so adding, dropping or reordering
// a draw changes everything drawn after it.
void MeshB::Frustum(V3 base, float rb, float rt, float h, int sides, V4 cb, V4 ct, float phase, V3 lean,
                    bool cap) {
    // The lean slides the top ring without tilting it, and its y adds to the height: h 1.0 with a
    // lean of y 0.6 rises 1.6.
    V3 top = base + V3(0, h, 0) + lean;
    for (int i = 0; i < sides; ++i) {
        float a0 = phase + 2 * Pi * i / sides, a1 = phase + 2 * Pi * (i + 1) / sides;
        V3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
        // The middle of the slanted axis, which stays within the solid however far the top leans.
        V3 inside = (base + top) * 0.5f;
        // The two colours are averaged into one per side, not graded upwards, so ct shows unmixed
        // only on the cap. The cosine varies the sides between 0.84 and 1.0 of that average.
        V4 c = (cb + ct) * 0.5f * (0.92f + 0.08f * std::cos(a0 * 3 + 1));
        // The shading factor scaled alpha along with the colour.
        c.w = 1;
        Quad(base + d0 * rb, base + d1 * rb, top + d1 * rt, top + d0 * rt, c, inside);
        // Fans the cap from its centre, except on a pointed top, where the triangles would have no
        // area. The bottom gets no faces at all, so a part's base has to be sunk or covered.
        if (cap && rt > 0.001f) Tri(top, top + d0 * rt, top + d1 * rt, ct, top - V3(0, 1, 0));
    }
}

// Takes the centre and the full size. The tilt is applied before the yaw, so tiltAxis is in the
// box's own frame and turns with it; a positive yaw swings +x towards -z.
void MeshB::Box(V3 c, V3 size, float yawDeg, V4 colour, V3 tiltAxis, float tiltDeg) {
    V3 h = size * 0.5f;
    float y = yawDeg * Pi / 180;
    auto tf = [&](V3 p) {
        // Without a tilt the axis is never normalised, so it may then be a zero vector.
        if (tiltDeg != 0) {
            float t = tiltDeg * Pi / 180;
            V3 k = glm::normalize(tiltAxis);
            // Rodrigues' rotation about k. The corner is still relative to the box's centre here,
            // so the box tilts in place.
            p = p * std::cos(t) + glm::cross(k, p) * std::sin(t) + k * glm::dot(k, p) * (1 - std::cos(t));
        }
        return c + V3(p.x * std::cos(y) + p.z * std::sin(y), p.y, -p.x * std::sin(y) + p.z * std::cos(y));
    };
    V3 v[8];
    // The bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is thus +x,
    // -y, +z.
    for (int i = 0; i < 8; ++i) v[i] = tf({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
    // Faces in the order -z, +z, bottom, top, -x, +x, which the shades below follow. Each row
    // walks round its face, but the rows do not all wind the same way seen from outside; only the
    // centre passed to Quad tells which side is inward.
    const int f[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const float shade[6] = {0.9f, 0.9f, 0.85f, 1.0f, 0.94f, 0.94f};
    for (int i = 0; i < 6; ++i) {
        V4 cc = colour * shade[i];
        cc.w = 1;
        Quad(v[f[i][0]], v[f[i][1]], v[f[i][2]], v[f[i][3]], cc, c);
    }
}

// An icosahedron with its corners pushed in or out, then stretched by radii. It draws once per
// corner and then once per face: 12 + 20 draws when coarse, 42 + 80 when fine.
void MeshB::Blob(V3 c, V3 radii, bool fine, V4 colour, Rng& rng, float jitter, float flatBottom) {
    // The golden ratio, which makes these twelve points the corners of a regular icosahedron.
    const float t = 1.618034f;
    std::vector<V3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // On the unit sphere, radii become the true half-axes and jitter a fraction of them.
    for (V3& p : v) p = glm::normalize(p);
    if (fine) {
        std::vector<std::array<int, 3>> out;
        auto mid = [&](int a, int b) {
            v.push_back(glm::normalize(v[size_t(a)] + v[size_t(b)]));
            return int(v.size()) - 1;
        };
        // Shared midpoints so the pushed corners stay joined.
        std::vector<std::pair<std::pair<int, int>, int>> cache;
        // The key is sorted because the two faces sharing an edge name its ends in opposite order.
        // The 30 edges so give 30 new corners, not 60.
        auto midc = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            for (auto& [k, i] : cache)
                if (k == key) return i;
            int i = mid(a, b);
            cache.push_back({key, i});
            return i;
        };
        for (auto f : faces) {
            int a = midc(f[0], f[1]), b = midc(f[1], f[2]), cc = midc(f[2], f[0]);
            out.push_back({f[0], a, cc});
            out.push_back({f[1], b, a});
            out.push_back({f[2], cc, b});
            out.push_back({a, b, cc});
        }
        faces = out;
    }
    std::vector<V3> w(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Jitter 0.28 scales a corner by 0.72 to 1.28. It is drawn per corner, not per face, so
        // neighbouring faces stay joined.
        V3 p = v[i] * (1 + jitter * (rng.U() * 2 - 1));
        // The cut is in unit-sphere terms, before radii apply. For Shrub, -0.3 with a y radius of
        // 0.7 and a centre at 0.3 puts the underside at 0.09.
        p.y = std::max(p.y, flatBottom);
        w[i] = c + p * radii;
    }
    for (auto f : faces) {
        V4 cc = colour * (0.88f + 0.18f * rng.U());
        cc.w = 1;
        Tri(w[size_t(f[0])], w[size_t(f[1])], w[size_t(f[2])], cc, c);
    }
}

PropKind Finish(PropKind k) {
    V3 lo = k.mesh.Min(), hi = k.mesh.Max();
    // Only a box collider still at zero size is fitted to the mesh. A size set by the builder
    // stands, which lets a tree collide with its trunk and not its crown.
    if (k.collider == PropKind::Col::Box && k.boxSize == V3(0)) {
        k.boxSize = hi - lo;
        k.boxCenter = (hi + lo) * 0.5f;
    }
    // The footprint's reach from the prop's origin in plan, whichever way the prop is turned.
    k.radius = 0;
    // Measured from the origin, not the mesh's middle: Wall's end corners at (9, 0.7) give about
    // 9.03.
    for (V3 p : k.mesh.pos) k.radius = std::max(k.radius, glm::length(V2(p.x, p.z)));
    return k;
}

PropKind Rock(std::string name, V3 colour, Rng& rng, float flat) {
    PropKind k{name};
    k.mesh.Blob({0, 0.35f, 0}, {1.0f, flat, 0.9f}, false, C(colour), rng, 0.28f, -0.5f);
    k.cull = 220;
    // Narrower than the blob's nominal 2.0 by 1.8, and its height follows flat: with flat 1 it
    // spans y -0.35 to 1.05.
    k.boxSize = {1.5f, flat * 1.4f, 1.4f};
    k.boxCenter = {0, 0.35f, 0};
    return Finish(k);
}

PropKind Pine(V3 needles, bool snowy, Rng& rng) {
    PropKind k{snowy ? "SnowPine" : "Pine"};
    k.mesh.Frustum({0, -0.5f, 0}, 0.32f, 0.2f, 3.0f, 6, C(0.32f, 0.22f, 0.14f), C(0.3f, 0.2f, 0.12f));
    float y = 1.6f;
    for (int tier = 0; tier < 3; ++tier) {
        float r = 2.6f - tier * 0.7f, h = 3.6f - tier * 0.6f;
        V3 c = needles * (0.9f + 0.1f * tier);
        // Snow thickens towards the top, at 0.55, 0.7 and 0.85. Frustum averages tip and base
        // colours, so about half of that reaches the sides.
        V3 tip = snowy ? Mix(c, V3(0.93f, 0.95f, 1.0f), 0.55f + 0.15f * tier) : c * 1.08f;
        k.mesh.Frustum({0, y, 0}, r, 0.05f, h, 7, C(c), C(tip), rng.R(0, 1));
        // The next tier starts 55 % up this one, so the cones overlap: they span y 1.6 to 5.2,
        // 3.58 to 6.58 and 5.23 to 7.63.
        y += h * 0.55f;
    }
    k.boxSize = {0.8f, 6, 0.8f};
    k.boxCenter = {0, 2.5f, 0};
    k.cull = 260;
    return Finish(k);
}

PropKind BroadTree(V3 leaves, Rng& rng) {
    PropKind k{"Tree"};
    k.mesh.Frustum({0, -0.5f, 0}, 0.35f, 0.22f, 4.0f, 6, C(0.36f, 0.26f, 0.16f), C(0.34f, 0.24f, 0.14f));
    k.mesh.Blob({0, 5.0f, 0}, {3.0f, 2.6f, 3.0f}, false, C(leaves), rng, 0.2f);
    k.mesh.Blob({1.4f, 4.0f, 0.6f}, {1.8f, 1.6f, 1.8f}, false, C(leaves * 0.9f), rng, 0.2f);
    // Trunk only, from y -0.5 to 5.5; the crown overhangs it freely.
    k.boxSize = {0.9f, 6, 0.9f};
    k.boxCenter = {0, 2.5f, 0};
    k.cull = 260;
    return Finish(k);
}

PropKind Palm(Rng& rng) {
    PropKind k{"Palm"};
    V3 p{0, -0.5f, 0};
    V3 lean{0.35f, 0, 0.1f};
    for (int s = 0; s < 5; ++s) {
        // The sideways part grows with s, so the trunk curves. The five steps add up to a crown
        // near (1.84, 9, 0.53).
        V3 step = V3(0, 1.9f, 0) + lean * float(s + 1) * 0.35f;
        // The rise goes in as h, so only the sideways part is left for the lean. Each top radius
        // equals the next bottom radius, and the joints need no caps.
        k.mesh.Frustum(p, 0.3f - s * 0.03f, 0.27f - s * 0.03f, 1.9f, 6, C(0.5f, 0.38f, 0.24f),
                       C(0.46f, 0.34f, 0.2f), s * 0.5f, step - V3(0, 1.9f, 0), false);
        p += step;
    }
    V3 crown = p;
    for (int f = 0; f < 7; ++f) {
        // Leaves are about 0.9 rad apart, so a jitter of 0.2 either way still leaves some 0.5 rad
        // between neighbours.
        float a = 2 * Pi * f / 7 + rng.R(-0.2f, 0.2f);
        V3 d{std::cos(a), 0, std::sin(a)};
        V3 side{-d.z, 0, d.x};
        V3 mid = crown + d * 2.2f + V3(0, 0.5f, 0), end = crown + d * 4.2f + V3(0, -1.2f, 0);
        V4 green = C(0.22f, 0.46f, 0.16f) * (0.9f + 0.2f * rng.U());
        green.w = 1;
        // Both sides of each leaf, so it shows from below and above.
        for (float sgn : {1.0f, -1.0f}) {
            // The two sheets lie 0.08 apart. The reference point is below the upper one and above
            // the lower, so they face opposite ways.
            V3 off = V3(0, sgn * 0.04f, 0);
            k.mesh.Tri(crown + off, mid + side * 0.7f + off, mid - side * 0.7f + off, green,
                       crown + off - V3(0, sgn, 0));
            k.mesh.Tri(mid + side * 0.7f + off, end + off, mid - side * 0.7f + off, green,
                       mid + off - V3(0, sgn, 0));
        }
    }
    k.boxSize = {0.8f, 9, 0.8f};
    k.boxCenter = {0.5f, 4, 0.1f};
    k.cull = 380;
    return Finish(k);
}

PropKind Cactus(V3 colour) {
    PropKind k{"Cactus"};
    V4 c = C(colour);
    k.mesh.Frustum({0, -0.3f, 0}, 0.42f, 0.36f, 5.0f, 8, c, c);
    // A low frustum with a large lean serves as the arm's sideways piece: it runs from (0.3, 1.8)
    // to (1.2, 2.0), exactly where the upright part begins. Move one and the other must follow.
    k.mesh.Frustum({0.3f, 1.8f, 0}, 0.26f, 0.26f, 0.2f, 6, c, c, 0, {0.9f, 0, 0}, false);
    k.mesh.Frustum({1.2f, 2.0f, 0}, 0.26f, 0.22f, 1.8f, 6, c, c);
    k.mesh.Frustum({-0.3f, 2.5f, 0}, 0.24f, 0.24f, 0.2f, 6, c, c, 0, {-0.8f, 0, 0}, false);
    k.mesh.Frustum({-1.1f, 2.7f, 0}, 0.24f, 0.2f, 1.4f, 6, c, c);
    k.boxSize = {0.9f, 5, 0.9f};
    k.boxCenter = {0, 2.2f, 0};
    k.cull = 300;
    return Finish(k);
}

PropKind Shrub(std::string name, V3 colour, Rng& rng) {
    PropKind k{name};
    k.mesh.Blob({0, 0.3f, 0}, {1.1f, 0.7f, 1.1f}, false, C(colour), rng, 0.3f, -0.3f);
    // With no collider, Finish leaves the box size alone.
    k.collider = PropKind::Col::None;
    k.cull = 160;
    k.shadows = false;
    return Finish(k);
}

PropKind DeadTree(V3 colour) {
    PropKind k{"DeadTree"};
    V4 c = C(colour);
    k.mesh.Frustum({0, -0.5f, 0}, 0.4f, 0.18f, 5.5f, 6, c, c, 0, {0.3f, 0, 0});
    // The branches start inside the leaning trunk, whose axis is at x 0.17 at this height, so
    // their open bottoms are hidden.
    k.mesh.Frustum({0.1f, 2.6f, 0}, 0.16f, 0.05f, 1.0f, 5, c, c, 0, {1.6f, 0.6f, 0.3f});
    k.mesh.Frustum({0.2f, 3.4f, 0}, 0.14f, 0.04f, 1.0f, 5, c, c, 0, {-1.3f, 0.4f, -0.6f});
    k.mesh.Frustum({0.25f, 4.2f, 0}, 0.1f, 0.03f, 0.8f, 5, c, c, 0, {0.2f, 0.2f, 1.2f});
    k.boxSize = {0.8f, 5, 0.8f};
    k.boxCenter = {0.1f, 2, 0};
    k.cull = 300;
    return Finish(k);
}

PropKind Column(V3 stone, bool fallen) {
    PropKind k{fallen ? "FallenColumn" : "Column"};
    V4 c = C(stone);
    if (fallen) {
        // Two drums lying end to end, a little apart, the capital beside them.
        for (int i = 0; i < 2; ++i) {
            // Drums 3.6 long start at -3.8 and 0.1, which leaves a gap of 0.3.
            float x0 = -3.8f + i * 3.9f;
            V3 a{x0, 0.55f, 0};
            MeshB& m = k.mesh;
            for (int s = 0; s < 10; ++s) {
                // Frustum's rings are always level, so a lying drum is built by hand: a ring in
                // the y-z plane, extruded along x.
                float a0 = 2 * Pi * s / 10, a1 = 2 * Pi * (s + 1) / 10;
                V3 d0{0, std::sin(a0) * 0.6f, std::cos(a0) * 0.6f},
                    d1{0, std::sin(a1) * 0.6f, std::cos(a1) * 0.6f};
                V4 cc = c * (0.9f + 0.1f * std::cos(a0 * 4));
                cc.w = 1;
                m.Quad(a + d0, a + d1, a + d1 + V3(3.6f, 0, 0), a + d0 + V3(3.6f, 0, 0), cc,
                       a + V3(1.8f, 0, 0));
                for (float end : {0.0f, 3.6f})
                    m.Tri(a + V3(end, 0, 0), a + d0 + V3(end, 0, 0), a + d1 + V3(end, 0, 0), c * 0.95f,
                          a + V3(1.8f, 0, 0));
            }
        }
        k.mesh.Box({4.6f, 0.45f, 1.2f}, {1.4f, 0.9f, 1.4f}, 20, c * 0.95f);
        k.boxSize = {8.2f, 1.2f, 1.4f};
        k.boxCenter = {0.1f, 0.55f, 0};
    } else {
        // The plinth ends at 0.6, where the shaft starts; the shaft ends at 7.6, just inside the
        // capital, which begins at 7.55.
        k.mesh.Box({0, 0.2f, 0}, {1.7f, 0.8f, 1.7f}, 0, c * 0.92f);
        k.mesh.Frustum({0, 0.6f, 0}, 0.62f, 0.56f, 7.0f, 10, c, c);
        k.mesh.Box({0, 7.8f, 0}, {1.6f, 0.5f, 1.6f}, 0, c * 0.96f);
        k.boxSize = {1.4f, 8, 1.4f};
        k.boxCenter = {0, 4, 0};
    }
    k.cull = 420;
    return Finish(k);
}

PropKind Block(std::string name, V3 stone, V3 size) {
    PropKind k{name};
    k.mesh.Box({0, size.y * 0.5f - 0.2f, 0}, size, 0, C(stone));
    // For a size.y of 2 the lower block spans -0.2 to 1.8 and this one 1.6 to 2.6, so it is bedded
    // in by 0.2.
    k.mesh.Box({size.x * 0.2f, size.y + 0.1f, 0}, size * V3(0.45f, 0.5f, 0.8f), 12, C(stone * 0.95f));
    k.cull = 300;
    return Finish(k);
}

PropKind Wall(V3 stone) {
    PropKind k{"Wall"};
    float heights[] = {3.2f, 2.4f, 3.6f, 1.6f, 2.8f, 1.1f};
    for (int i = 0; i < 6; ++i)
        k.mesh.Box({-7.5f + i * 3.0f, heights[i] * 0.5f - 0.2f, 0}, {3.0f, heights[i], 1.4f}, 0,
                   C(stone * (0.92f + 0.03f * i)));
    // One box for all six pieces, as tall as the tallest: it spans y -0.2 to 3.4, above the lower
    // pieces too.
    k.boxSize = {18, 3.6f, 1.4f};
    k.boxCenter = {0, 1.6f, 0};
    k.cull = 400;
    return Finish(k);
}

// A temple in ruins: a stepped floor, two rows of columns, some still carrying their beams.
PropKind Temple(V3 stone) {
    PropKind k{"Temple"};
    V4 c = C(stone);
    // The tops come at 0, 0.7 and 1.4; the columns stand on the last.
    for (int step = 0; step < 3; ++step)
        k.mesh.Box({0, 0.35f + step * 0.7f - 0.7f, 0}, {22 - step * 1.6f, 0.7f, 40 - step * 1.6f}, 0,
                   c * (0.9f + 0.03f * step));
    const bool standing[2][7] = {{true, true, false, true, true, true, false},
                                 {true, false, true, true, false, true, true}};
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 7; ++i) {
            if (!standing[side][i]) continue;
            float x = side ? 8.0f : -8.0f, z = -15 + i * 5.0f;
            // Every third place, shifted by one between the rows, holds a broken shaft, which gets
            // no capital.
            float h = (i + side) % 3 == 0 ? 5.5f : 9.0f;
            k.mesh.Frustum({x, 1.4f, z}, 0.8f, 0.7f, h, 8, c, c);
            if (h > 8) k.mesh.Box({x, 1.4f + h + 0.4f, z}, {2.0f, 0.8f, 2.0f}, 0, c * 0.95f);
        }
    // Capitals end at 11.2 and the beam starts at 10.9, so it sits into them. It runs from z -15.5
    // to 5.5, over the tall columns at -10 and 5; changing the table or the height rule means
    // placing it anew.
    k.mesh.Box({-8, 11.6f, -5}, {2.2f, 1.4f, 21}, 0, c * 0.97f);
    k.mesh.Box({8, 11.6f, 7.5f}, {2.2f, 1.4f, 11}, 0, c * 0.97f);
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

// A tall rock tower in layers: each band a little narrower, the colour of its stratum.
PropKind Tower(std::string name, std::vector<V3> bands, float radius, float height, Rng& rng, int sides) {
    PropKind k{name};
    // Starts 3 below the origin, and the bands share height + 3, so the top lands at height. With
    // height 27 and three bands, they end at 7, 17 and 27.
    float y = -3, r = radius * 1.25f;
    int n = int(bands.size());
    for (int b = 0; b < n; ++b) {
        float h = (height + 3) / n;
        // The last band takes a fixed taper and makes no draw here. Each band's top radius becomes
        // the next one's bottom radius.
        float rt = r * (b == n - 1 ? 0.92f : rng.R(0.84f, 0.98f));
        const float leanZ = rng.R(-0.04f, 0.04f) * radius;  // drawn before x: see SequencedDraws
        const float leanX = rng.R(-0.04f, 0.04f) * radius;
        k.mesh.Frustum({0, y, 0}, r, rt, h, sides, C(bands[size_t(b)]), C(bands[size_t(b)] * 1.04f),
                       b * 0.37f, V3(leanX, 0, leanZ));
        y += h;
        r = rt;
    }
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

PropKind Pyramid(V3 stone, float base, float height) {
    PropKind k{"Pyramid"};
    float h = base * 0.5f;
    V3 apex{0, height, 0};
    // The base sinks 1 % of its width into the ground (the kind is scaled up whole), so uneven sand
    // shows no gap under its edges.
    float sink = base * 0.01f;
    V3 corners[4] = {{-h, -sink, -h}, {h, -sink, -h}, {h, -sink, h}, {-h, -sink, h}};
    const float shade[4] = {0.86f, 1.0f, 0.92f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        // Courses of stone: each face in horizontal bands, slightly darker towards the top.
        for (int band = 0; band < 6; ++band) {
            float t0 = band / 6.0f, t1 = (band + 1) / 6.0f;
            // The corners slide along the edges towards the apex, so the bands of a face lie in
            // one plane and differ only in colour.
            V3 a0 = Mix(corners[i], apex, t0), b0 = Mix(corners[(i + 1) % 4], apex, t0);
            V3 a1 = Mix(corners[i], apex, t1), b1 = Mix(corners[(i + 1) % 4], apex, t1);
            V4 c = C(stone * shade[i] * (1.0f - 0.03f * band));
            // In the last band both upper corners meet at the apex, so a triangle replaces the
            // quad.
            if (band == 5)
                k.mesh.Tri(a0, b0, apex, c, V3(0, height * 0.3f, 0));
            else
                k.mesh.Quad(a0, b0, b1, a1, c, V3(0, height * 0.3f, 0));
        }
    }
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

PropKind Sphinx(V3 stone) {
    PropKind k{"Sphinx"};
    V4 c = C(stone);
    MeshB& m = k.mesh;
    // The parts overlap so that no gap shows between them: the body reaches y 6.5 and the haunches
    // start at 5.7. The front is towards +z.
    m.Box({0, 3, 0}, {9, 7, 30}, 0, c);                        // body, lying along z
    m.Box({0, 7.2f, -7}, {8, 3, 13}, 0, c * 0.97f);            // haunches
    m.Box({-2.6f, 1.4f, 19}, {2.6f, 2.8f, 12}, 0, c * 0.95f);  // paws
    m.Box({2.6f, 1.4f, 19}, {2.6f, 2.8f, 12}, 0, c * 0.95f);
    m.Box({0, 9, 10.5f}, {7, 8, 6}, 0, c);                                           // chest
    m.Box({0, 15, 12}, {5.2f, 6.5f, 5.2f}, 0, c * 1.03f);                            // head
    // Scaled per channel, with blue cut most, so it differs from the head in hue and not just in
    // brightness.
    m.Box({0, 14.2f, 10.4f}, {8.5f, 7.5f, 3}, 0, C(stone * V3(0.95f, 0.9f, 0.8f)));  // headdress
    m.Box({0, 19, 11.5f}, {4.2f, 1.6f, 4.2f}, 0, c * 0.97f);
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

PropKind Obelisk(V3 stone) {
    PropKind k{"Obelisk"};
    // The radius reaches to the corners, and the eighth of a turn sets the flat sides square to
    // the axes. The base is thus 1.3 * 1.414 = 1.84 wide, which the 1.9 box fits.
    k.mesh.Frustum({0, -0.5f, 0}, 1.3f, 0.9f, 16, 4, C(stone), C(stone), Pi / 4);
    k.mesh.Frustum({0, 15.5f, 0}, 0.9f, 0.0f, 2.2f, 4, C(stone * 1.1f), C(stone * 1.1f), Pi / 4);
    k.boxSize = {1.9f, 18, 1.9f};
    k.boxCenter = {0, 8.5f, 0};
    k.cull = 700;
    return Finish(k);
}

PropKind IceBlock(Rng& rng) {
    PropKind k{"IceBlock"};
    for (int i = 0; i < 3; ++i) {
        // Braces evaluate left to right, so x is surely drawn before z. Function arguments have no
        // such order, which is why the draws below go into locals first.
        V3 at{rng.R(-1.5f, 1.5f), -0.5f, rng.R(-1.5f, 1.5f)};
        float h = rng.R(3, 8);
        // Drawn last argument first: see SequencedDraws.
        const float leanZ = rng.R(-1, 1), leanX = rng.R(-1, 1), twist = rng.R(0, 3);
        const float top = rng.R(0.3f, 1.0f), bottom = rng.R(1.4f, 2.2f);
        k.mesh.Frustum(at, bottom, top, h, 5, C(0.62f, 0.82f, 0.95f), C(0.85f, 0.95f, 1.0f), twist,
                       V3(leanX, 0, leanZ));
    }
    // Fixed whatever was drawn: the shards' tops vary from 2.5 to 7.5, while the box ends at 5.5.
    k.boxSize = {4.5f, 6, 4.5f};
    k.boxCenter = {0, 2.5f, 0};
    k.material = "Ice";
    k.cull = 360;
    return Finish(k);
}

PropKind Log(V3 bark) {
    PropKind k{"Log"};
    V4 c = C(bark);
    for (int s = 0; s < 7; ++s) {
        float a0 = 2 * Pi * s / 7, a1 = 2 * Pi * (s + 1) / 7;
        // The axis is at 0.3 with a radius of 0.35, so the log's underside dips slightly below the
        // origin.
        V3 d0{0, std::sin(a0) * 0.35f + 0.3f, std::cos(a0) * 0.35f},
            d1{0, std::sin(a1) * 0.35f + 0.3f, std::cos(a1) * 0.35f};
        k.mesh.Quad(d0 + V3(-3, 0, 0), d1 + V3(-3, 0, 0), d1 + V3(3, 0, 0), d0 + V3(3, 0, 0),
                    c * (0.9f + 0.1f * std::sin(a0)), V3(0, 0.3f, 0));
    }
    k.boxSize = {6, 0.7f, 0.7f};
    k.boxCenter = {0, 0.3f, 0};
    k.cull = 200;
    return Finish(k);
}

PropKind Pole() {
    PropKind k{"Pole"};
    // Four pieces of 1.1 stacked from y 0.05 to 4.45, red at the bottom and then alternating with
    // white.
    for (int i = 0; i < 4; ++i)
        k.mesh.Box({0, 0.6f + i * 1.1f, 0}, {0.22f, 1.1f, 0.22f}, 0,
                   i % 2 ? C(0.95f, 0.95f, 0.95f) : C(0.85f, 0.12f, 0.08f));
    k.boxSize = {0.3f, 4.4f, 0.3f};
    k.boxCenter = {0, 2.2f, 0};
    k.cull = 260;
    k.shadows = false;
    return Finish(k);
}

// The water: one sheet over the whole terrain at its level.
PropKind WaterSheet(float size, float level, V3 colour) {
    PropKind k{"Water"};
    // Reaches 400 past the terrain on each side: a size of 2000 gives 1400.
    float h = size * 0.5f + 400;
    // The level is built into the corners, so the prop's origin has to sit at height 0. The
    // reference point below makes the upper side the outer one.
    k.mesh.Quad({-h, level, -h}, {h, level, -h}, {h, level, h}, {-h, level, h}, C(colour),
                {0, level - 10, 0});
    k.material = "Water";
    k.collider = PropKind::Col::None;
    k.cull = 0;
    k.shadows = false;
    return Finish(k);
}

}  // namespace stagegen
