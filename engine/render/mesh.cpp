/*
 * Builds the vertex and index arrays of the shared primitives, and derives bounds and smooth
 * normals from such arrays. The makers fill a fresh mesh and end in Apply, which refreshes the
 * cached bounds and raises the version, so the arrays must be complete by then. The public getters
 * keep one static pointer per shape, so an edit to a returned primitive shows wherever that shape
 * is used.
 */
#include "engine/render/mesh.h"

#include <cmath>

#include "engine/render/gpu_release.h"

namespace engine {

// Winding: triangles run counter-clockwise as seen from their front. In the game's frame (z away from
// the viewer) that makes the face normal cross(c - a, b - a).

Bounds Bounds::Transformed(const Mat4& m) const {
    Bounds out;
    if (empty) return out;
    // The centre moved, the half-size spread over the axes by the matrix's absolute values: the same
    // box as the eight corners' one, for a tenth of the work.
    Vec3 c = Center(), h = Size() * 0.5f;
    Vec3 wc = Vec3(m * Vec4(c, 1));
    // The columns of m are the images of the axes. Half-size (2, 1, 1) turned 90 degrees about y
    // gives (1, 1, 2). Translation plays no part here, since wc carries it.
    Vec3 wh = glm::abs(Vec3(m[0])) * h.x + glm::abs(Vec3(m[1])) * h.y + glm::abs(Vec3(m[2])) * h.z;
    out.min = wc - wh;
    out.max = wc + wh;
    out.empty = false;
    return out;
}

Mesh::~Mesh() { ReleaseMesh(*this); }

void Mesh::RecalculateBounds() {
    // Starting from an empty box drops the old extent; with no positions the box stays empty.
    bounds_ = Bounds();
    for (const Vec3& p : positions) bounds_.Encapsulate(p);
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle naming a vertex that does not exist is skipped whole, so the sums below stay
        // inside the arrays.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Left unnormalised: its length is twice the triangle's area, so large faces weigh more in
        // a shared corner's normal.
        Vec3 n = glm::cross(positions[c] - positions[a], positions[b] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        float l = glm::length(n);
        // A vertex in no triangle, or one whose faces cancel out, has no direction to scale and
        // takes kUp.
        n = l > 1e-12f ? n / l : kUp;
    }
}

void Mesh::Apply() {
    RecalculateBounds();
    // Starts at 1 while gpuVersion starts at 0, so the two differ even before the first Apply.
    ++version_;
}

namespace {

// Adds a quad a-b-c-d given counter-clockwise from its front.
void AddQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    // Read before the insert, so the indices point at the four corners about to be added.
    uint32_t base = uint32_t(m.positions.size());
    m.positions.insert(m.positions.end(), {a, b, c, d});
    m.normals.insert(m.normals.end(), {n, n, n, n});
    m.uvs.insert(m.uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

std::shared_ptr<Mesh> MakeCube() {
    auto m = std::make_shared<Mesh>();
    const float h = 0.5f;
    // Each face seen from outside: right, up and the outward normal.
    struct Face {
        Vec3 n, r, u;
    };
    // In each row n equals cross(u, r). Keep that when editing, or the face winds backwards and
    // shows its back.
    const Face faces[] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                          {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    for (const Face& f : faces) {
        Vec3 c = f.n * h;
        AddQuad(*m, c - f.r * h - f.u * h, c + f.r * h - f.u * h, c + f.r * h + f.u * h, c - f.r * h + f.u * h, f.n);
    }
    m->Apply();
    return m;
}

std::shared_ptr<Mesh> MakeQuad() {
    auto m = std::make_shared<Mesh>();
    AddQuad(*m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    m->Apply();
    return m;
}

std::shared_ptr<Mesh> MakePlane() {
    auto m = std::make_shared<Mesh>();
    constexpr int N = 10;  // 10 x 10 cells of 1 m
    // Eleven points a side bound ten cells: 121 vertices, 200 triangles.
    for (int z = 0; z <= N; ++z)
        for (int x = 0; x <= N; ++x) {
            m->positions.push_back({x - N / 2.0f, 0, z - N / 2.0f});
            m->normals.push_back(kUp);
            m->uvs.push_back({float(x) / N, float(z) / N});
        }
    for (int z = 0; z < N; ++z)
        for (int x = 0; x < N; ++x) {
            // Rows are N + 1 = 11 apart: the cell at x 2, z 1 has corners 13, 14, 24 and 25.
            uint32_t a = uint32_t(z * (N + 1) + x), b = a + 1, c = a + N + 1, d = c + 1;
            // Seen from above (+y, looking down), +x right and +z up the picture.
            m->indices.insert(m->indices.end(), {a, d, c, a, b, d});
        }
    m->Apply();
    return m;
}

std::shared_ptr<Mesh> MakeCylinder() {
    auto m = std::make_shared<Mesh>();
    constexpr int S = 20;
    const float r = 0.5f, h = 1.0f;
    // The last column repeats the first one's place with u = 1, so the texture does not run
    // backwards across the seam.
    for (int i = 0; i <= S; ++i) {
        float a = 2 * 3.14159265f * i / S;
        Vec3 n{std::sin(a), 0, std::cos(a)};
        m->positions.push_back(n * r + Vec3(0, -h, 0));
        m->positions.push_back(n * r + Vec3(0, h, 0));
        m->normals.insert(m->normals.end(), {n, n});
        m->uvs.insert(m->uvs.end(), {Vec2(float(i) / S, 0), Vec2(float(i) / S, 1)});
    }
    for (uint32_t i = 0; i < S; ++i) {
        // Vertices lie in bottom, top pairs: a and b are this column, c and d the next.
        uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        m->indices.insert(m->indices.end(), {a, d, c, a, b, d});
    }
    // The caps get vertices of their own, since their normals point along y and the side's point
    // outwards.
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? h : -h;
        Vec3 n{0, cap ? 1.0f : -1.0f, 0};
        uint32_t centre = uint32_t(m->positions.size());
        m->positions.push_back({0, y, 0});
        m->normals.push_back(n);
        m->uvs.push_back({0.5f, 0.5f});
        for (int i = 0; i <= S; ++i) {
            float a = 2 * 3.14159265f * i / S;
            m->positions.push_back({std::sin(a) * r, y, std::cos(a) * r});
            m->normals.push_back(n);
            m->uvs.push_back({0.5f + std::sin(a) * 0.5f, 0.5f + std::cos(a) * 0.5f});
        }
        for (uint32_t i = 0; i < S; ++i) {
            uint32_t p = centre + 1 + i, q = p + 1;
            // The rim runs the same way round for both caps, so one of them must list it in
            // reverse to face outwards.
            if (cap)
                m->indices.insert(m->indices.end(), {centre, q, p});
            else
                m->indices.insert(m->indices.end(), {centre, p, q});
        }
    }
    m->Apply();
    return m;
}

std::shared_ptr<Mesh> MakeSphere() {
    auto m = std::make_shared<Mesh>();
    constexpr int Rings = 10, Segments = 16;  // 320 triangles: round enough, cheap on phones
    // Rings climb from the bottom pole (v = 0) to the top. A pole is a full row of 17 vertices, so
    // one triangle of each cell touching it has practically no area.
    for (int y = 0; y <= Rings; ++y) {
        float v = float(y) / Rings, phi = 3.14159265f * v;
        for (int x = 0; x <= Segments; ++x) {
            float u = float(x) / Segments, theta = 2 * 3.14159265f * u;
            Vec3 n{std::sin(phi) * std::sin(theta), -std::cos(phi), std::sin(phi) * std::cos(theta)};
            m->positions.push_back(n * 0.5f);
            m->normals.push_back(n);
            m->uvs.push_back({u, v});
        }
    }
    for (int y = 0; y < Rings; ++y)
        for (int x = 0; x < Segments; ++x) {
            uint32_t a = uint32_t(y * (Segments + 1) + x), b = a + 1, c = a + Segments + 1, d = c + 1;
            m->indices.insert(m->indices.end(), {a, d, b, a, c, d});
        }
    m->Apply();
    return m;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Cube() {
    // Made on the first call; the static pointer then keeps the mesh alive until the program
    // exits.
    static auto m = MakeCube();
    return m;
}
std::shared_ptr<Mesh> Mesh::Quad() {
    static auto m = MakeQuad();
    return m;
}
std::shared_ptr<Mesh> Mesh::Plane() {
    static auto m = MakePlane();
    return m;
}
std::shared_ptr<Mesh> Mesh::Cylinder() {
    static auto m = MakeCylinder();
    return m;
}
std::shared_ptr<Mesh> Mesh::Sphere() {
    static auto m = MakeSphere();
    return m;
}

}  // namespace engine
