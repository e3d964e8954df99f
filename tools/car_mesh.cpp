// Flat-shaded polygons, triangulated by ear clipping, and the boxes, bars, lofts, cylinders and wheels
// made of them.
#include "tools/car_mesh.h"

#include <algorithm>
#include <cmath>

namespace cars {

namespace {

// Turns corner lists into triangles appended to a Mesh's parallel arrays pos, nrm and uv, with idx
// pointing into them. The solid builders only work out corners and pass them to Face, directly or
// through FaceOut when the winding is not known beforehand; Face flattens the polygon, has EarClip
// split it and stretches the atlas cell over it. Wheel discs instead go through Triangle, which
// takes ready-made texture coordinates. Vertices are not shared between triangles, so mirroring or
// appending a mesh only has to rework these arrays.
constexpr float Pi = 3.14159265358979f;

// The game's frame is left-handed: a triangle's front normal is cross(c - a, b - a).
V3 TriNormal(V3 a, V3 b, V3 c) {
    // The length is twice the triangle's area, so summing these over a polygon weights the larger
    // triangles more, and a length near zero marks a degenerate one.
    return glm::cross(c - a, b - a);
}

// Positive when b lies counter-clockwise of a, negative when clockwise, zero when they are
// parallel.
float Cross2(V2 a, V2 b) {
    return a.x * b.y - a.y * b.x;
}

// Needs a counter-clockwise triangle. Points on an edge or at a corner count as outside, so a ring
// corner that merely touches a candidate ear does not block it.
bool InTriangle(V2 p, V2 a, V2 b, V2 c) {
    return Cross2(b - a, p - a) > 1e-7f && Cross2(c - b, p - b) > 1e-7f && Cross2(a - c, p - c) > 1e-7f;
}

// Triangles of a simple polygon that runs counter-clockwise in 2D, as index triples.
std::vector<std::array<int, 3>> EarClip(const std::vector<V2>& p) {
    std::vector<std::array<int, 3>> out;
    std::vector<int> ring(p.size());
    for (size_t i = 0; i < p.size(); ++i) ring[i] = int(i);
    // Cuts one corner per pass until three are left, which the fan at the end emits. A convex quad
    // gives (3, 0, 1) first, leaving the ring 1, 2, 3 as the second triangle.
    while (ring.size() > 3) {
        size_t k = ring.size();
        bool clipped = false;
        for (size_t i = 0; i < k && !clipped; ++i) {
            int a = ring[(i + k - 1) % k], b = ring[i], c = ring[(i + 1) % k];
            float turn = Cross2(p[size_t(b)] - p[size_t(a)], p[size_t(c)] - p[size_t(b)]);
            float scale = glm::length(p[size_t(b)] - p[size_t(a)]) * glm::length(p[size_t(c)] - p[size_t(b)]);
            // Dividing turn by scale would give the sine of the bend, so the test does not depend
            // on the polygon's size. A zero-length edge passes it too, as 0 <= 0.
            if (std::abs(turn) <= 1e-6f * scale) {  // a straight-through corner: drop it
                ring.erase(ring.begin() + long(i));
                clipped = true;
                break;
            }
            if (turn < 0) continue;  // reflex
            bool empty = true;
            for (int q : ring)
                if (q != a && q != b && q != c && InTriangle(p[size_t(q)], p[size_t(a)], p[size_t(b)], p[size_t(c)]))
                    empty = false;
            if (!empty) continue;
            out.push_back({a, b, c});
            ring.erase(ring.begin() + long(i));
            clipped = true;
        }
        if (!clipped) break;  // not a simple polygon: fan what is left
    }
    for (size_t i = 1; i + 1 < ring.size(); ++i) out.push_back({ring[0], ring[i], ring[i + 1]});
    return out;
}

// A unit frame (s, t, axis) with the same handedness as (x, y, z).
void Frame(V3 axis, V3& s, V3& t) {
    // An axis close to vertical is nearly parallel to y, and the cross product below would shrink
    // towards zero, so x serves as the helper there. For axis = +z the result is s = +x, t = +y.
    V3 up = std::abs(axis.y) < 0.99f ? V3(0, 1, 0) : V3(1, 0, 0);
    s = glm::normalize(glm::cross(up, axis));
    t = glm::cross(axis, s);
}

}  // namespace

// Repeated neighbouring corners are merged first, including last against first. This is what lets
// callers pass collapsed quads: one vanished edge leaves a triangle, and fewer than three
// remaining corners leave nothing.
void Mesh::Face(const std::vector<V3>& in, const Cell& cell) {
    if (cell.IsNone()) return;
    std::vector<V3> p;
    for (const V3& q : in)
        if (p.empty() || glm::length(q - p.back()) > 1e-5f) p.push_back(q);
    while (p.size() > 1 && glm::length(p.front() - p.back()) <= 1e-5f) p.pop_back();
    if (p.size() < 3) return;
    V3 n(0);
    // The fan may run outside a concave outline, but those triangles count with the opposite sign,
    // so the sum still points out of the face.
    for (size_t i = 1; i + 1 < p.size(); ++i) n += TriNormal(p[0], p[i], p[i + 1]);
    if (glm::length(n) < 1e-9f) return;
    n = glm::normalize(n);
    V3 u = p[1] - p[0];
    // On a slightly bent polygon the first edge can leave the average plane; removing its part
    // along n keeps u and v at right angles within that plane.
    u -= n * glm::dot(u, n);
    if (glm::length(u) < 1e-7f) return;
    u = glm::normalize(u);
    V3 v = glm::cross(u, n);  // "up" on the face seen from outside

    std::vector<V2> flat(p.size());
    V2 lo(1e9f), hi(-1e9f);
    for (size_t i = 0; i < p.size(); ++i) {
        flat[i] = {glm::dot(p[i] - p[0], u), glm::dot(p[i] - p[0], v)};
        lo = glm::min(lo, flat[i]);
        hi = glm::max(hi, flat[i]);
    }
    // The floor keeps the division in uvOf finite if the outline has no extent in one direction.
    V2 span = glm::max(hi - lo, V2(1e-6f));
    auto uvOf = [&](size_t i) {
        V2 f = (flat[i] - lo) / span;
        // The outline's bounding box is fitted to the cell. Height is flipped because v grows
        // downwards in the image: the lowest corner gets v1, the highest v0.
        return V2(cell.u0 + f.x * (cell.u1 - cell.u0), cell.v1 - f.y * (cell.v1 - cell.v0));
    };
    for (const auto& t : EarClip(flat)) {
        V3 a = p[size_t(t[0])], b = p[size_t(t[1])], c = p[size_t(t[2])];
        V3 tn = TriNormal(a, b, c);
        // Ear clipping can leave a sliver without area, whose normal could not be normalised.
        if (glm::length(tn) < 1e-9f) continue;
        tn = glm::normalize(tn);
        for (int k : t) {
            idx.push_back(uint32_t(pos.size()));
            pos.push_back(p[size_t(k)]);
            nrm.push_back(tn);
            uv.push_back(uvOf(size_t(k)));
        }
    }
}

void Mesh::Triangle(V3 a, V3 b, V3 c, V2 ta, V2 tb, V2 tc, V3 outward) {
    V3 n = TriNormal(a, b, c);
    if (glm::length(n) < 1e-9f) return;
    // Swapping two corners reverses the winding; their texture coordinates must move with them or
    // the picture would shear.
    if (glm::dot(n, outward) < 0) {
        std::swap(b, c);
        std::swap(tb, tc);
        n = -n;
    }
    n = glm::normalize(n);
    for (int k = 0; k < 3; ++k) {
        idx.push_back(uint32_t(pos.size()));
        pos.push_back(k == 0 ? a : k == 1 ? b : c);
        nrm.push_back(n);
        uv.push_back(k == 0 ? ta : k == 1 ? tb : tc);
    }
}

void Mesh::FaceOut(std::vector<V3> c, const Cell& cell, V3 outward) {
    V3 n(0);
    for (size_t i = 1; i + 1 < c.size(); ++i) n += TriNormal(c[0], c[i], c[i + 1]);
    if (glm::dot(n, outward) < 0) {
        // The same first edge, walked the other way round.
        std::reverse(c.begin(), c.end());
        // Corners 0 1 2 3 become 3 2 1 0 and then 1 0 3 2, so edge 0-1 still comes first and stays
        // on the cell's bottom edge in Face.
        std::rotate(c.begin(), c.end() - 2, c.end());
    }
    Face(c, cell);
}

Mesh Mesh::MirroredX(float about) const {
    Mesh m = *this;
    for (V3& p : m.pos) p.x = 2 * about - p.x;
    for (V3& n : m.nrm) n.x = -n.x;
    // A reflection reverses the winding, so two indices per triangle are swapped to keep the faces
    // pointing outwards and in line with the flipped normals.
    for (size_t i = 0; i + 2 < m.idx.size(); i += 3) std::swap(m.idx[i + 1], m.idx[i + 2]);
    return m;
}

void Mesh::Append(const Mesh& o) {
    // Must be read before the positions are inserted: it is the offset that moves the other mesh's
    // indices past the vertices already here.
    uint32_t base = uint32_t(pos.size());
    pos.insert(pos.end(), o.pos.begin(), o.pos.end());
    nrm.insert(nrm.end(), o.nrm.begin(), o.nrm.end());
    uv.insert(uv.end(), o.uv.begin(), o.uv.end());
    for (uint32_t i : o.idx) idx.push_back(base + i);
}

// The turn is about the other mesh's own origin, before the move. The winding is left as it is, so
// a matrix that reflects would turn the faces inside out; MirroredX handles that case.
void Mesh::Append(const Mesh& o, const glm::mat3& rot, V3 offset) {
    Mesh t = o;
    for (V3& p : t.pos) p = rot * p + offset;
    for (V3& n : t.nrm) n = glm::normalize(rot * n);
    Append(t);
}

// Each list starts with the face's bottom edge, or the back edge for the top and the front... edge
// order that Face uses to orient the picture, so lettering reads the right way on both sides.
void Hexa(Mesh& m, const std::array<V3, 8>& c, const BoxCells& cells) {
    m.Face({c[1], c[5], c[7], c[3]}, cells.right);
    m.Face({c[4], c[0], c[2], c[6]}, cells.left);
    m.Face({c[2], c[3], c[7], c[6]}, cells.top);
    m.Face({c[1], c[0], c[4], c[5]}, cells.bottom);
    m.Face({c[5], c[4], c[6], c[7]}, cells.front);
    m.Face({c[0], c[1], c[3], c[2]}, cells.back);
}

void Box(Mesh& m, V3 lo, V3 hi, const BoxCells& cells) {
    Tapered(m, lo, hi, 0, 0, 0, cells);
}

void Tapered(Mesh& m, V3 lo, V3 hi, float ix, float ifront, float iback, const BoxCells& cells) {
    std::array<V3, 8> c;
    for (int i = 0; i < 8; ++i) {
        bool top = i & 2;
        // Only the top corners move in: with x from -1 to 1 and ix = 0.2, the bottom stays 2 wide
        // and the top runs from -0.8 to 0.8.
        float x = i & 1 ? hi.x - (top ? ix : 0) : lo.x + (top ? ix : 0);
        float z = i & 4 ? hi.z - (top ? ifront : 0) : lo.z + (top ? iback : 0);
        c[size_t(i)] = {x, top ? hi.y : lo.y, z};
    }
    Hexa(m, c, cells);
}

void Beam(Mesh& m, V3 a, V3 b, float thick, const Cell& cell, Buried buried) {
    V3 d = b - a;
    if (glm::length(d) < 1e-5f) return;
    V3 s, t;
    Frame(glm::normalize(d), s, t);
    float h = thick / 2;
    std::array<V3, 8> c;
    for (int i = 0; i < 8; ++i)
        c[size_t(i)] = (i & 4 ? b : a) + s * (i & 1 ? h : -h) + t * (i & 2 ? h : -h);
    BoxCells cells = BoxCells::All(cell);
    // Bit 4 of the corner index selects b, so end a is Hexa's back face and end b its front.
    if (buried == Buried::A || buried == Buried::Both) cells.back = Cell::None();
    if (buried == Buried::B || buried == Buried::Both) cells.front = Cell::None();
    Hexa(m, c, cells);
}

void Loft(Mesh& m, const std::vector<ProfilePoint>& p, const Cell& sides, float x) {
    Loft(m, p, sides, sides, x);
}

void Loft(Mesh& m, const std::vector<ProfilePoint>& p, const Cell& rightCell, const Cell& leftCell, float x) {
    size_t n = p.size();
    if (n < 3) return;
    // The left side is the right one mirrored, texture and all, so patterns run the same way on both.
    std::vector<V3> right;
    for (const ProfilePoint& q : p) right.push_back({x + q.halfWidth, q.y, q.z});
    Mesh side;
    side.Face(right, rightCell);
    m.Append(side);
    side = {};
    side.Face(right, leftCell);
    // Mirroring about x takes x + halfWidth to x - halfWidth: with x = 0.7 and a half width of
    // 0.1, 0.8 becomes 0.6. The side is built in its own mesh because MirroredX reflects
    // everything in it.
    m.Append(side.MirroredX(x));
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the outline, so the last point's strip runs back to the first point.
        const ProfilePoint &a = p[i], &b = p[(i + 1) % n];
        m.Face({{x + a.halfWidth, a.y, a.z}, {x - a.halfWidth, a.y, a.z}, {x - b.halfWidth, b.y, b.z},
                {x + b.halfWidth, b.y, b.z}},
               a.strip);
    }
}

void Cylinder(Mesh& m, V3 centre, V3 axis, float r, float len, int sides, const Cell& band, const Cell& cap,
              float phase) {
    Cylinder(m, centre, axis, r, len, sides, band, cap, cap, phase);
}

void Cylinder(Mesh& m, V3 centre, V3 axis, float r, float len, int sides, const Cell& band,
              const Cell& frontCap, const Cell& backCap, float phase) {
    V3 s, t;
    Frame(axis, s, t);
    auto at = [&](int k, float end) {
        // Angles run from s towards t. Along +z, eight sides with phase Pi / 8 put corners at 67.5
        // and 112.5 degrees, which makes the top flat.
        float a = phase + 2 * Pi * float(k) / float(sides);
        return centre + (s * std::cos(a) + t * std::sin(a)) * r + axis * (end * len / 2);
    };
    for (int k = 0; k < sides; ++k) {
        float mid = phase + 2 * Pi * (float(k) + 0.5f) / float(sides);
        m.FaceOut({at(k, -1), at(k + 1, -1), at(k + 1, 1), at(k, 1)}, band, s * std::cos(mid) + t * std::sin(mid));
    }
    std::vector<V3> front, back;
    for (int k = 0; k < sides; ++k) {
        front.push_back(at(k, 1));
        back.push_back(at(k, -1));
    }
    if (!frontCap.IsNone()) m.FaceOut(front, frontCap, axis);
    if (!backCap.IsNone()) m.FaceOut(back, backCap, -axis);
}

Mesh Wheel(float R, float width, int sides, const WheelCells& cells, WheelFaces faces) {
    Mesh m;
    // Rounds odd counts up and allows no fewer than four: 13 becomes 14, 3 becomes 4.
    sides = std::max(4, sides + sides % 2);
    float hw = width / 2;
    // Corner 0 at the top; with an even count another sits at the bottom.
    auto dir = [&](int k) {
        float a = Pi / 2 + 2 * Pi * float(k) / float(sides);
        return V3(0, std::sin(a), -std::cos(a));
    };
    for (int k = 0; k < sides; ++k) {
        V3 a = dir(k) * R, b = dir(k + 1) * R, out = glm::normalize(dir(k) + dir(k + 1));
        m.FaceOut({a - V3(hw, 0, 0), b - V3(hw, 0, 0), b + V3(hw, 0, 0), a + V3(hw, 0, 0)}, cells.tread, out);
    }
    const Cell& f = cells.face;
    for (float side : {-1.0f, 1.0f}) {
        if ((faces == WheelFaces::PlusX && side < 0) || (faces == WheelFaces::MinusX && side > 0)) continue;
        // Seen from outside, forward is to the right on the +x face and to the left on the -x one,
        // so both show the picture the same way round.
        auto uvOf = [&](V3 d) {
            // Mapped from the direction rather than the outline's bounding box, as Face would do:
            // with 14 sides no corner points straight forward, and the round picture would be
            // stretched. Forward (z = 1) gives u1 on the +x face and u0 on the other; the top
            // gives v0.
            return V2(f.u0 + (0.5f + 0.5f * side * d.z) * (f.u1 - f.u0),
                      f.v0 + (0.5f - 0.5f * d.y) * (f.v1 - f.v0));
        };
        V3 x(side * hw, 0, 0);
        // A fan from the top corner is enough for a convex disc: 12 sides make 10 triangles, and
        // Triangle turns them to face outwards.
        for (int k = 1; k + 1 < sides; ++k)
            m.Triangle(dir(0) * R + x, dir(k) * R + x, dir(k + 1) * R + x, uvOf(dir(0)), uvOf(dir(k)),
                       uvOf(dir(k + 1)), V3(side, 0, 0));
    }
    return m;
}

}  // namespace cars
