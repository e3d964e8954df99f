// Draws a Terrain: the grid cut into chunks of 32 x 32 cells, each drawn at the coarsest of five
// levels of detail whose height error stays under the terrain's pixel error on screen. Chunk edges
// carry short skirts hanging down, so neighbours at different levels show no cracks. A chunk's fine
// meshes are let go when no camera has drawn them for a while and their arrays are reused for the
// next chunk that needs that level, so a lap holds the ground near the road, not all of it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/render/renderer.h"

namespace engine {

class Terrain;

class TerrainRenderer : public Renderer {
public:
    static constexpr int ChunkCells = 32;
    static constexpr int Levels = 5;  // every 1, 2, 4, 8 or 16 samples
    // How far (m) the ground drawn into the shadow map may depart from the ground drawn on screen.
    static constexpr float ShadowError = 0.6f;
    // Meshes of the levels below KeptLevel not drawn for KeepSeconds of real time are let go; they
    // wait, arrays and GPU buffers kept, to be rebuilt for the next chunk that needs their level. So
    // the ground holds as many as the busiest moment drew, whatever the length of the lap.
    static constexpr int KeptLevel = 3;
    static constexpr double KeepSeconds = 6;

    std::shared_ptr<Material> material;
    // Kept for the settings: how far detail objects and the full-detail base map reach (m).
    float detailDistance = 150;
    float baseMapDistance = 500;
    // Most triangles the chunks in view may take (0: no limit). Over it, the pixel error grows for
    // this frame until they fit, so steep ground can't outrun a slow renderer.
    int triangleBudget = 0;

    Bounds WorldBounds() const override;
    void Collect(const CameraView& view, std::vector<DrawItem>& out) override;
    // Levels chosen in the last Collect, for tests and the benchmark.
    int ChunkCount() const { return int(chunks_.size()); }
    int LastLevel(int chunk) const { return chunks_[size_t(chunk)].lastLevel; }
    size_t LastTriangles() const { return lastTriangles_; }
    size_t LastTrianglesInView() const { return lastInView_; }
    float LastTolerance() const { return lastTolerance_; }  // pixels, after the budget
    // Chunk meshes held (drawn or waiting to be), and those kept for reuse.
    size_t LiveMeshes() const;
    size_t SpareMeshes() const;

private:
    struct Chunk {
        int x0 = 0, z0 = 0, cellsX = 0, cellsZ = 0;  // first sample and cells covered
        Bounds bounds;                  // relative to the terrain's node
        std::array<float, Levels> error{};  // worst height error of each level, m
        std::array<std::shared_ptr<Mesh>, Levels> meshes;
        std::array<std::shared_ptr<Mesh>, Levels> shadowMeshes;  // lowered by their level's error
        std::array<double, Levels> meshDrawn{}, shadowDrawn{};  // real time each was last drawn
        int lastLevel = 0;
        float distance = 1;  // from the camera in the last Collect, m
        bool inView = true;
    };
    static int TrianglesAt(const Chunk& c, int level);
    void Rebuild(const Terrain& t);
    // Builds into `reuse` when given (its arrays keep their room), else into a new mesh.
    static std::shared_ptr<Mesh> BuildMesh(const Terrain& t, const Chunk& c, int step, float drop = 0,
                                           std::shared_ptr<Mesh> reuse = nullptr);
    std::shared_ptr<Mesh>& MeshAt(const Terrain& t, Chunk& c, int level, bool shadow, double now);
    void LetGoUnused(uint64_t frame, double now);

    std::vector<Chunk> chunks_;
    std::array<std::vector<std::shared_ptr<Mesh>>, Levels> spare_;
    uint64_t sweptFrame_ = ~0ull;
    uint32_t builtRevision_ = ~0u;
    const Terrain* builtFor_ = nullptr;
    size_t lastTriangles_ = 0, lastInView_ = 0;
    float lastTolerance_ = 0;
};

}  // namespace engine
