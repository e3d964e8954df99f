// Terrain: the height grid and its sampling. The surface between samples is the one Bullet's height
// field collides with: each cell split into two triangles along the diagonal from (x, z + 1) to (x + 1, z).
#include "engine/physics/terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"

namespace engine {
namespace {

// Enabled terrains in the order they were enabled, newest last. The pointers are not owned:
// OnDisable takes a terrain out, after which Active falls back to the one enabled before it.
std::vector<Terrain*>& EnabledTerrains() {
    static std::vector<Terrain*> enabled;
    return enabled;
}

// At this limit the grid holds about 67 million floats, some 268 MB.
constexpr int kMaxResolution = 8193;

}  // namespace

Terrain* Terrain::Active() {
    return EnabledTerrains().empty() ? nullptr : EnabledTerrains().back();
}

void Terrain::OnEnable() {
    // Erasing first keeps a terrain from being listed twice and moves it to the back if it was
    // there.
    std::erase(EnabledTerrains(), this);
    EnabledTerrains().push_back(this);
}

void Terrain::OnDisable() {
    std::erase(EnabledTerrains(), this);
}

void Terrain::HeightsChanging() {
    // Must run before heights_ is written or resized: Bullet's height field reads the caller's
    // array without copying it, and a resize may move that array.
    if (auto* tc = GetNode().GetComponent<TerrainCollider>()) tc->ReleaseHeights();
}

void Terrain::HeightsChanged() {
    // The iterators can be dereferenced because heights_ is never empty: it starts with four
    // samples, and Accept demands at least a 2 x 2 grid.
    auto [lo, hi] = std::minmax_element(heights_.begin(), heights_.end());
    minHeight_ = *lo;
    maxHeight_ = *hi;
    ++revision_;
}

void Terrain::SetSize(float sizeX, float sizeZ, float heightScale) {
    auto bad = [](float v) { return !std::isfinite(v) || v <= 0; };
    if (bad(sizeX) || bad(sizeZ) || !std::isfinite(heightScale) || heightScale < 0) {
        Log::Warn("PHYS|terrain \"{}\": size {} x {} with height scale {} is not usable: kept",
                  GetNode().Name(), sizeX, sizeZ, heightScale);
        return;
    }
    HeightsChanging();
    // Heights are stored in metres, so a new scale multiplies them: 25 m at scale 50 becomes 50 m
    // at scale 100. From an old scale of 0 there is no ratio to apply, and the heights stay as
    // they are.
    if (heightScale_ > 0 && heightScale != heightScale_)
        for (float& h : heights_) h *= heightScale / heightScale_;
    sizeX_ = sizeX;
    sizeZ_ = sizeZ;
    heightScale_ = heightScale;
    HeightsChanged();
}

// Both setters ask this before they touch anything, so a refused grid leaves the heights,
// resolution and revision as they were.
bool Terrain::Accept(std::span<const float> heights, int resolution, const char* what) const {
    if (resolution < 2 || resolution > kMaxResolution) {
        Log::Warn("PHYS|terrain \"{}\": resolution {} is outside 2..{}: heights kept", GetNode().Name(),
                  resolution, kMaxResolution);
        return false;
    }
    if (heights.size() != size_t(resolution) * size_t(resolution)) {
        Log::Warn("PHYS|terrain \"{}\": {} {} heights for a {} x {} grid: heights kept", GetNode().Name(),
                  heights.size(), what, resolution, resolution);
        return false;
    }
    return true;
}

void Terrain::SetHeights01(std::span<const float> heights, int resolution) {
    if (!Accept(heights, resolution, "normalised")) return;
    HeightsChanging();
    heights_.resize(heights.size());
    size_t clamped = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        float h = heights[i];
        if (!std::isfinite(h) || h < 0 || h > 1) {
            ++clamped;
            // Out-of-range numbers go to the nearer end, 1.2 to 1, but NaN and both infinities
            // become 0.
            h = std::isfinite(h) ? std::clamp(h, 0.0f, 1.0f) : 0.0f;
        }
        heights_[i] = h * heightScale_;
    }
    if (clamped) Log::Warn("PHYS|terrain \"{}\": {} heights outside 0..1 clamped", GetNode().Name(), clamped);
    resolution_ = resolution;
    HeightsChanged();
}

void Terrain::SetHeightsMetres(std::span<const float> heights, int resolution) {
    if (!Accept(heights, resolution, "metre")) return;
    HeightsChanging();
    heights_.assign(heights.begin(), heights.end());
    size_t bad = 0;
    for (float& h : heights_)
        if (!std::isfinite(h)) {
            h = 0;
            ++bad;
        }
    if (bad) Log::Warn("PHYS|terrain \"{}\": {} heights not finite, set to 0", GetNode().Name(), bad);
    resolution_ = resolution;
    HeightsChanged();
}

float Terrain::HeightAtSample(int x, int z) const {
    x = std::clamp(x, 0, resolution_ - 1);
    z = std::clamp(z, 0, resolution_ - 1);
    // Rows run along x, so with a resolution of 5 the sample x = 1, z = 2 is at index 11.
    return heights_[size_t(z) * size_t(resolution_) + size_t(x)];
}

Vec3 Terrain::CellSize() const {
    // N samples bound N - 1 cells: 100 m with 5 samples gives cells of 25 m.
    float cells = float(resolution_ - 1);
    return {sizeX_ / cells, 0, sizeZ_ / cells};
}

Vec3 Terrain::Origin() const {
    return GetNode().Position();
}

float Terrain::GridHeight(float gx, float gz) const {
    float top = float(resolution_ - 1);
    if (!std::isfinite(gx)) gx = 0;
    if (!std::isfinite(gz)) gz = 0;
    gx = std::clamp(gx, 0.0f, top);
    gz = std::clamp(gz, 0.0f, top);
    // On the far edge the cell index is held to the last cell, so that the neighbour at x + 1
    // exists. With 5 samples, gx = 4 gives cell 3 and fx = 1.
    int x = std::min(int(gx), resolution_ - 2);
    int z = std::min(int(gz), resolution_ - 2);
    float fx = gx - float(x), fz = gz - float(z);
    float h00 = HeightAtSample(x, z), h10 = HeightAtSample(x + 1, z);
    float h01 = HeightAtSample(x, z + 1), h11 = HeightAtSample(x + 1, z + 1);
    // Each triangle is a plane through its three corners. On the diagonal, where fx + fz = 1, both
    // formulas give fx * h10 + fz * h01, so the surface has no step there.
    if (fx + fz <= 1) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
}

float Terrain::HeightAt(float x, float z) const {
    Vec3 o = Origin();
    Vec3 cell = CellSize();
    return o.y + GridHeight((x - o.x) / cell.x, (z - o.z) / cell.z);
}

Vec3 Terrain::GridNormal(int x, int z) const {
    Vec3 cell = CellSize();
    // Slopes come from the samples on either side. At an edge one side is missing and the sample
    // itself stands in, so the span shrinks from two cells to one; the divisor uses the actual
    // span, which is never zero with two or more samples.
    int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, resolution_ - 1);
    int z0 = std::max(z - 1, 0), z1 = std::min(z + 1, resolution_ - 1);
    float dx = (HeightAtSample(x1, z) - HeightAtSample(x0, z)) / (float(x1 - x0) * cell.x);
    float dz = (HeightAtSample(x, z1) - HeightAtSample(x, z0)) / (float(z1 - z0) * cell.z);
    return glm::normalize(Vec3(-dx, 1, -dz));
}

Vec3 Terrain::NormalAt(float x, float z) const {
    Vec3 o = Origin();
    Vec3 cell = CellSize();
    float top = float(resolution_ - 1);
    float gx = (x - o.x) / cell.x, gz = (z - o.z) / cell.z;
    // The finite test has to come before the conversion to int, which is undefined for NaN.
    gx = std::isfinite(gx) ? std::clamp(gx, 0.0f, top) : 0.0f;
    gz = std::isfinite(gz) ? std::clamp(gz, 0.0f, top) : 0.0f;
    int ix = std::min(int(gx), resolution_ - 2);
    int iz = std::min(int(gz), resolution_ - 2);
    float fx = gx - float(ix), fz = gz - float(iz);
    // The four weights add up to 1, a quarter each in the middle of a cell. A blend of unit
    // vectors that differ is shorter than 1, hence the normalisation after it.
    Vec3 n = (1 - fx) * (1 - fz) * GridNormal(ix, iz) + fx * (1 - fz) * GridNormal(ix + 1, iz) +
             (1 - fx) * fz * GridNormal(ix, iz + 1) + fx * fz * GridNormal(ix + 1, iz + 1);
    return glm::normalize(n);
}

bool Terrain::Contains(float x, float z) const {
    Vec3 o = Origin();
    // Both edges count as inside, and a NaN coordinate fails the comparisons.
    return x >= o.x && x <= o.x + sizeX_ && z >= o.z && z <= o.z + sizeZ_;
}

Vec3 Terrain::ClampInside(Vec3 p) const {
    Vec3 o = Origin();
    return {std::clamp(p.x, o.x, o.x + sizeX_), p.y, std::clamp(p.z, o.z, o.z + sizeZ_)};
}

}  // namespace engine
