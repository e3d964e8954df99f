#include "engine/render/terrain_renderer.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/terrain.h"

namespace engine {

namespace {
// Height of the decimated surface (every `step` samples) at full-resolution sample (x, z).
float Coarse(const Terrain& t, int x0, int z0, int step, int x, int z) {
    int gx = x0 + ((x - x0) / step) * step, gz = z0 + ((z - z0) / step) * step;
    float fx = float(x - gx) / step, fz = float(z - gz) / step;
    float h00 = t.HeightAtSample(gx, gz), h10 = t.HeightAtSample(gx + step, gz);
    float h01 = t.HeightAtSample(gx, gz + step), h11 = t.HeightAtSample(gx + step, gz + step);
    return (h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz;
}
}  // namespace

void TerrainRenderer::Rebuild(const Terrain& t) {
    chunks_.clear();
    int cells = std::max(t.Resolution() - 1, 1);
    Vec3 cell = t.CellSize();
    for (int z0 = 0; z0 < cells; z0 += ChunkCells)
        for (int x0 = 0; x0 < cells; x0 += ChunkCells) {
            Chunk c;
            c.x0 = x0;
            c.z0 = z0;
            c.cellsX = std::min(ChunkCells, cells - x0);
            c.cellsZ = std::min(ChunkCells, cells - z0);
            float lo = 1e30f, hi = -1e30f;
            for (int z = z0; z <= z0 + c.cellsZ; ++z)
                for (int x = x0; x <= x0 + c.cellsX; ++x) {
                    float h = t.HeightAtSample(x, z);
                    lo = std::min(lo, h);
                    hi = std::max(hi, h);
                }
            c.bounds.Encapsulate(Vec3(x0 * cell.x, lo - 2, z0 * cell.z));
            c.bounds.Encapsulate(Vec3((x0 + c.cellsX) * cell.x, hi, (z0 + c.cellsZ) * cell.z));
            for (int level = 0; level < Levels; ++level) {
                int step = 1 << level;
                float err = 0;
                if (step > 1)
                    for (int z = z0; z <= z0 + c.cellsZ; ++z)
                        for (int x = x0; x <= x0 + c.cellsX; ++x)
                            err = std::max(err, std::abs(t.HeightAtSample(x, z) - Coarse(t, x0, z0, step, x, z)));
                c.error[size_t(level)] = err;
            }
            chunks_.push_back(std::move(c));
        }
    builtRevision_ = t.Revision();
    builtFor_ = &t;
    for (auto& s : spare_) s.reserve(2 * chunks_.size());  // a chunk's own and its shadow's
}

std::shared_ptr<Mesh> TerrainRenderer::BuildMesh(const Terrain& t, const Chunk& c, int step, float drop,
                                                 std::shared_ptr<Mesh> reuse) {
    std::shared_ptr<Mesh> m = reuse ? std::move(reuse) : std::make_shared<Mesh>();
    Vec3 cell = t.CellSize();
    // Quads along each side at this level; the last one is short when the cells don't divide.
    int nx = (c.cellsX + step - 1) / step, nz = (c.cellsZ + step - 1) / step;
    // Exactly what the surface and its skirts take, so a kept mesh has no slack.
    size_t vertices = size_t(nx + 1) * size_t(nz + 1) + 2 * size_t(nx + 1) + 2 * size_t(nz + 1);
    size_t indices = 6 * (size_t(nx) * size_t(nz) + 2 * size_t(nx) + 2 * size_t(nz));
    m->positions.clear();
    m->normals.clear();
    m->uvs.clear();
    m->colors.clear();
    m->indices.clear();
    m->positions.reserve(vertices);
    m->normals.reserve(vertices);
    m->uvs.reserve(vertices);
    m->indices.reserve(indices);
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            int x = c.x0 + std::min(i * step, c.cellsX), z = c.z0 + std::min(j * step, c.cellsZ);
            Vec3 p{x * cell.x, t.HeightAtSample(x, z), z * cell.z};
            m->positions.push_back(p - Vec3(0, drop, 0));
            Vec3 w = t.Origin() + p;
            m->normals.push_back(t.NormalAt(w.x, w.z));
            m->uvs.push_back({float(x) / std::max(t.Resolution() - 1, 1), float(z) / std::max(t.Resolution() - 1, 1)});
        }
    auto index = [nx](int i, int j) { return uint32_t(j * (nx + 1) + i); };
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            uint32_t a = index(i, j), b = index(i + 1, j), c2 = index(i, j + 1), d = index(i + 1, j + 1);
            // Seen from above, counter-clockwise, split along the same diagonal as the collider's cells,
            // so the drawn ground is where the wheels and the ground probe find it.
            m->indices.insert(m->indices.end(), {a, b, c2, b, d, c2});
        }
    // Skirts: each edge vertex again, 2 m lower, stitched to the edge so gaps to a finer neighbour
    // show ground-coloured wall instead of sky.
    auto skirt = [&](auto edge, int n, bool flip) {
        uint32_t base = uint32_t(m->positions.size());
        for (int k = 0; k <= n; ++k) {
            uint32_t v = edge(k);
            m->positions.push_back(m->positions[v] - Vec3(0, 2, 0));
            m->normals.push_back(m->normals[v]);
            m->uvs.push_back(m->uvs[v]);
        }
        for (int k = 0; k < n; ++k) {
            uint32_t a = edge(k), b = edge(k + 1), c2 = base + uint32_t(k), d = base + uint32_t(k) + 1;
            if (flip)
                m->indices.insert(m->indices.end(), {a, c2, d, a, d, b});
            else
                m->indices.insert(m->indices.end(), {a, d, c2, a, b, d});
        }
    };
    // flip: the wall is seen from outside with the edge running to the right.
    skirt([&](int k) { return index(k, 0); }, nx, true);
    skirt([&](int k) { return index(k, nz); }, nx, false);
    skirt([&](int k) { return index(0, k); }, nz, false);
    skirt([&](int k) { return index(nx, k); }, nz, true);
    m->Apply();
    return m;
}

Bounds TerrainRenderer::WorldBounds() const {
    const Terrain* t = GetNode().GetComponent<Terrain>();
    if (!t) return {};
    Bounds b;
    Vec3 o = t->Origin();
    b.Encapsulate(o + Vec3(0, t->MinHeight(), 0));
    b.Encapsulate(o + Vec3(t->Size().x, t->MaxHeight(), t->Size().z));
    return b;
}

int TerrainRenderer::TrianglesAt(const Chunk& c, int level) {
    int step = 1 << level;
    int nx = (c.cellsX + step - 1) / step, nz = (c.cellsZ + step - 1) / step;
    return 2 * nx * nz + 4 * (nx + nz);  // the surface and its four skirts
}

void TerrainRenderer::Collect(const CameraView& view, std::vector<DrawItem>& out) {
    const Terrain* t = GetNode().GetComponent<Terrain>();
    lastTriangles_ = 0;
    lastInView_ = 0;
    if (!t || !material) return;
    if (builtFor_ != t || builtRevision_ != t->Revision()) Rebuild(*t);
    Vec3 origin = t->Origin();
    Mat4 model = glm::translate(Mat4(1), origin);
    // Metres of height error that cover one pixel at one metre away.
    float pixelsPerRadian = view.pixelHeight / (2 * std::tan(glm::radians(view.fieldOfView) * 0.5f));
    float tolerance = std::max(t->pixelError, 0.5f);
    for (Chunk& c : chunks_) {
        Vec3 lo = origin + c.bounds.min, hi = origin + c.bounds.max;
        c.distance = std::max(glm::length(glm::clamp(view.position, lo, hi) - view.position), 1.0f);
        c.inView = !view.hasFrustum || Visible(view.frustum, Bounds{lo, hi, false});
    }
    // The coarsest level within the tolerance; over the budget, the tolerance grows until the chunks
    // in view fit it (the chunks out of view only cast shadows, and follow the same tolerance).
    auto choose = [&](float tol) {
        int inView = 0;
        for (Chunk& c : chunks_) {
            int level = 0;
            for (int l = Levels - 1; l > 0; --l)
                if (c.error[size_t(l)] * pixelsPerRadian / c.distance <= tol) {
                    level = l;
                    break;
                }
            c.lastLevel = level;
            if (c.inView) inView += TrianglesAt(c, level);
        }
        return inView;
    };
    int inView = choose(tolerance);
    for (int k = 0; triangleBudget > 0 && inView > triangleBudget && k < 24; ++k) {
        tolerance *= 1.25f;
        inView = choose(tolerance);
    }
    lastInView_ = size_t(inView);
    lastTolerance_ = tolerance;
    const Time& clock = GetEngine().time;
    for (Chunk& c : chunks_) {
        auto& mesh = MeshAt(*t, c, c.lastLevel, false, clock.realTime);
        DrawItem item = Item(mesh.get(), material.get(), model);
        // The shadow map takes the coarsest level within ShadowError of the ground, lowered by its
        // error so it never rises above the surface it was made from (which would shade it).
        int shadowLevel = c.lastLevel;
        for (int l = Levels - 1; l > c.lastLevel; --l)
            if (c.error[size_t(l)] <= ShadowError) {
                shadowLevel = l;
                break;
            }
        if (shadowLevel != c.lastLevel) item.shadowMesh = MeshAt(*t, c, shadowLevel, true, clock.realTime).get();
        out.push_back(item);
        lastTriangles_ += mesh->TriangleCount();
    }
    LetGoUnused(clock.frameCount, clock.realTime);
}

std::shared_ptr<Mesh>& TerrainRenderer::MeshAt(const Terrain& t, Chunk& c, int level, bool shadow, double now) {
    size_t l = size_t(level);
    std::shared_ptr<Mesh>& mesh = shadow ? c.shadowMeshes[l] : c.meshes[l];
    (shadow ? c.shadowDrawn : c.meshDrawn)[l] = now;
    if (!mesh) {
        std::shared_ptr<Mesh> reuse;
        if (!spare_[l].empty()) {
            reuse = std::move(spare_[l].back());
            spare_[l].pop_back();
        }
        mesh = BuildMesh(t, c, 1 << level, shadow ? c.error[l] : 0, std::move(reuse));
    }
    return mesh;
}

// Once a frame, whatever number of cameras draws the ground.
void TerrainRenderer::LetGoUnused(uint64_t frame, double now) {
    if (frame == sweptFrame_) return;
    sweptFrame_ = frame;
    auto retire = [&](std::shared_ptr<Mesh>& m, double drawn, size_t level) {
        if (!m || now - drawn <= KeepSeconds) return;
        spare_[level].push_back(std::move(m));
        m.reset();
    };
    for (Chunk& c : chunks_)
        for (size_t l = 0; l < size_t(KeptLevel); ++l) {
            retire(c.meshes[l], c.meshDrawn[l], l);
            retire(c.shadowMeshes[l], c.shadowDrawn[l], l);
        }
}

size_t TerrainRenderer::LiveMeshes() const {
    size_t n = 0;
    for (const Chunk& c : chunks_)
        for (size_t l = 0; l < size_t(Levels); ++l) n += (c.meshes[l] != nullptr) + (c.shadowMeshes[l] != nullptr);
    return n;
}

size_t TerrainRenderer::SpareMeshes() const {
    size_t n = 0;
    for (const auto& s : spare_) n += s.size();
    return n;
}

}  // namespace engine
