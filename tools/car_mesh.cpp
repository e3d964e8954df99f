// Flat-shaded polygons, triangulated by ear clipping, and the boxes, bars, lofts, cylinders and wheels
// made of them.
#include "tools/car_mesh.h"

#include <algorithm>
#include <cmath>

namespace cars {

namespace {

constexpr float Pi = 3.14159265358979f;

// The game's frame is left-handed: a triangle's front normal is cross(c - a, b - a).
V3 TriNormal(V3 a, V3 b, V3 c) {
    return glm::cross(c - a, b - a);
}

float Cross2(V2 a, V2 b) {
    return a.x * b.y - a.y * b.x;
}

bool InTriangle(V2 p, V2 a, V2 b, V2 c) {
    return Cross2(b - a, p - a) > 1e-7f && Cross2(c - b, p - b) > 1e-7f && Cross2(a - c, p - c) > 1e-7f;
}

// Triangles of a simple polygon that runs counter-clockwise in 2D, as index triples.
std::vector<std::array<int, 3>> EarClip(const std::vector<V2>& p) {
    std::vector<std::array<int, 3>> out;
    std::vector<int> ring(p.size());
    for (size_t i = 0; i < p.size(); ++i) ring[i] = int(i);
    while (ring.size() > 3) {
        size_t k = ring.size();
        bool clipped = false;
        for (size_t i = 0; i < k && !clipped; ++i) {
            int a = ring[(i + k - 1) % k], b = ring[i], c = ring[(i + 1) % k];
            float turn = Cross2(p[size_t(b)] - p[size_t(a)], p[size_t(c)] - p[size_t(b)]);
            float scale = glm::length(p[size_t(b)] - p[size_t(a)]) * glm::length(p[size_t(c)] - p[size_t(b)]);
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
    V3 up = std::abs(axis.y) < 0.99f ? V3(0, 1, 0) : V3(1, 0, 0);
    s = glm::normalize(glm::cross(up, axis));
    t = glm::cross(axis, s);
}

}  // namespace

void Mesh::Face(const std::vector<V3>& in, const Cell& cell) {
    std::vector<V3> p;
    for (const V3& q : in)
        if (p.empty() || glm::length(q - p.back()) > 1e-5f) p.push_back(q);
    while (p.size() > 1 && glm::length(p.front() - p.back()) <= 1e-5f) p.pop_back();
    if (p.size() < 3) return;
    V3 n(0);
    for (size_t i = 1; i + 1 < p.size(); ++i) n += TriNormal(p[0], p[i], p[i + 1]);
    if (glm::length(n) < 1e-9f) return;
    n = glm::normalize(n);
    V3 u = p[1] - p[0];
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
    V2 span = glm::max(hi - lo, V2(1e-6f));
    auto uvOf = [&](size_t i) {
        V2 f = (flat[i] - lo) / span;
        return V2(cell.u0 + f.x * (cell.u1 - cell.u0), cell.v1 - f.y * (cell.v1 - cell.v0));
    };
    for (const auto& t : EarClip(flat)) {
        V3 a = p[size_t(t[0])], b = p[size_t(t[1])], c = p[size_t(t[2])];
        V3 tn = TriNormal(a, b, c);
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

void Mesh::FaceOut(std::vector<V3> c, const Cell& cell, V3 outward) {
    V3 n(0);
    for (size_t i = 1; i + 1 < c.size(); ++i) n += TriNormal(c[0], c[i], c[i + 1]);
    if (glm::dot(n, outward) < 0) {
        // The same first edge, walked the other way round.
        std::reverse(c.begin(), c.end());
        std::rotate(c.begin(), c.end() - 2, c.end());
    }
    Face(c, cell);
}

Mesh Mesh::MirroredX(float about) const {
    Mesh m = *this;
    for (V3& p : m.pos) p.x = 2 * about - p.x;
    for (V3& n : m.nrm) n.x = -n.x;
    for (size_t i = 0; i + 2 < m.idx.size(); i += 3) std::swap(m.idx[i + 1], m.idx[i + 2]);
    return m;
}

void Mesh::Append(const Mesh& o) {
    uint32_t base = uint32_t(pos.size());
    pos.insert(pos.end(), o.pos.begin(), o.pos.end());
    nrm.insert(nrm.end(), o.nrm.begin(), o.nrm.end());
    uv.insert(uv.end(), o.uv.begin(), o.uv.end());
    for (uint32_t i : o.idx) idx.push_back(base + i);
}

void Mesh::Append(const Mesh& o, const glm::mat3& rot, V3 offset) {
    Mesh t = o;
    for (V3& p : t.pos) p = rot * p + offset;
    for (V3& n : t.nrm) n = glm::normalize(rot * n);
    Append(t);
}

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
        float x = i & 1 ? hi.x - (top ? ix : 0) : lo.x + (top ? ix : 0);
        float z = i & 4 ? hi.z - (top ? ifront : 0) : lo.z + (top ? iback : 0);
        c[size_t(i)] = {x, top ? hi.y : lo.y, z};
    }
    Hexa(m, c, cells);
}

void Beam(Mesh& m, V3 a, V3 b, float thick, const Cell& cell) {
    V3 d = b - a;
    if (glm::length(d) < 1e-5f) return;
    V3 s, t;
    Frame(glm::normalize(d), s, t);
    float h = thick / 2;
    std::array<V3, 8> c;
    for (int i = 0; i < 8; ++i)
        c[size_t(i)] = (i & 4 ? b : a) + s * (i & 1 ? h : -h) + t * (i & 2 ? h : -h);
    Hexa(m, c, BoxCells::All(cell));
}

void Loft(Mesh& m, const std::vector<ProfilePoint>& p, const Cell& sides, float x) {
    size_t n = p.size();
    if (n < 3) return;
    // The left side is the right one mirrored, texture and all, so patterns run the same way on both.
    std::vector<V3> right;
    for (const ProfilePoint& q : p) right.push_back({x + q.halfWidth, q.y, q.z});
    Mesh side;
    side.Face(right, sides);
    m.Append(side);
    m.Append(side.MirroredX(x));
    for (size_t i = 0; i < n; ++i) {
        const ProfilePoint &a = p[i], &b = p[(i + 1) % n];
        m.Face({{x + a.halfWidth, a.y, a.z}, {x - a.halfWidth, a.y, a.z}, {x - b.halfWidth, b.y, b.z},
                {x + b.halfWidth, b.y, b.z}},
               a.strip);
    }
}

void Cylinder(Mesh& m, V3 centre, V3 axis, float r, float len, int sides, const Cell& band, const Cell& cap,
              float phase) {
    V3 s, t;
    Frame(axis, s, t);
    auto at = [&](int k, float end) {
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
    m.FaceOut(front, cap, axis);
    m.FaceOut(back, cap, -axis);
}

Mesh Wheel(float R, float width, float rimR, int sides, const WheelCells& cells) {
    Mesh m;
    float hw = width / 2, recess = std::min(0.05f, width * 0.2f);
    auto ring = [&](int k, float r, float x) {
        float a = 2 * Pi * float(k) / float(sides);
        return V3(x, r * std::sin(a), -r * std::cos(a));
    };
    auto radial = [&](float k) {
        float a = 2 * Pi * k / float(sides);
        return V3(0, std::sin(a), -std::cos(a));
    };
    for (int k = 0; k < sides; ++k) {
        V3 out = radial(float(k) + 0.5f);
        m.FaceOut({ring(k, R, -hw), ring(k + 1, R, -hw), ring(k + 1, R, hw), ring(k, R, hw)}, cells.tread, out);
        for (float side : {-1.0f, 1.0f}) {
            float x = side * hw, xi = side * (hw - recess);
            m.FaceOut({ring(k, R, x), ring(k + 1, R, x), ring(k + 1, rimR, x), ring(k, rimR, x)}, cells.sidewall,
                      V3(side, 0, 0));
            m.FaceOut({ring(k, rimR, x), ring(k + 1, rimR, x), ring(k + 1, rimR, xi), ring(k, rimR, xi)},
                      cells.rimBand, -out);
        }
    }
    for (float side : {-1.0f, 1.0f}) {
        std::vector<V3> face;
        for (int k = 0; k < sides; ++k) face.push_back(ring(k, rimR, side * (hw - recess)));
        m.FaceOut(face, cells.rimFace, V3(side, 0, 0));
        Cylinder(m, V3(side * (hw - recess * 0.5f), 0, 0), V3(1, 0, 0), rimR * 0.22f, recess, 6, cells.hub,
                 cells.hub);
    }
    return m;
}

}  // namespace cars
