// A stage's height grid: size, resolution and heights, sampled exactly as its TerrainCollider reports
// them, with interpolated normals and bounds. The most recently enabled terrain is the active one.
// Drawing (mesh, level of detail) belongs to the renderer, which reads the data below.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Terrain : public Component {
public:
    // The grid spans from the node's position (its minimum corner) sizeX along +x and sizeZ along +z.
    // The node's rotation and scale are not used.
    Vec3 Size() const { return {sizeX_, heightScale_, sizeZ_}; }
    // heightScale is the height of a normalised 1; changing it scales the heights already set.
    void SetSize(float sizeX, float sizeZ, float heightScale);
    float HeightScale() const { return heightScale_; }

    // N × N heights, row by row along +z, each row along +x: heights[z * N + x].
    void SetHeights01(std::span<const float> heights, int resolution);      // 0..1 × heightScale
    void SetHeightsMetres(std::span<const float> heights, int resolution);  // above the node
    int Resolution() const { return resolution_; }
    std::span<const float> Heights() const { return heights_; }  // metres above the node
    float HeightAtSample(int x, int z) const;                    // metres, indices clamped
    float MinHeight() const { return minHeight_; }               // metres above the node
    float MaxHeight() const { return maxHeight_; }
    Vec3 CellSize() const;
    // Bumped by every change of size or heights, so a renderer knows to rebuild its mesh.
    uint32_t Revision() const { return revision_; }

    // World height of the surface under (x, z): the two triangles of each grid cell, as the collider
    // has them. Points outside are clamped to the edge.
    float HeightAt(float x, float z) const;
    float HeightAt(Vec3 p) const { return HeightAt(p.x, p.z); }
    // Smooth normal: the grid's vertex normals interpolated bilinearly.
    Vec3 NormalAt(float x, float z) const;
    Vec3 NormalAt(Vec3 p) const { return NormalAt(p.x, p.z); }
    bool Contains(float x, float z) const;
    bool Contains(Vec3 p) const { return Contains(p.x, p.z); }
    // The point moved horizontally into the grid's bounds (height unchanged).
    Vec3 ClampInside(Vec3 p) const;
    Vec3 Origin() const;  // the minimum corner, world space

    // The renderer's level-of-detail tolerance in screen pixels.
    float pixelError = 5;

    static Terrain* Active();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void HeightsChanging();
    void HeightsChanged();
    bool Accept(std::span<const float> heights, int resolution, const char* what) const;
    float GridHeight(float gx, float gz) const;
    Vec3 GridNormal(int x, int z) const;

    float sizeX_ = 100;
    float sizeZ_ = 100;
    float heightScale_ = 50;
    int resolution_ = 2;
    std::vector<float> heights_ = std::vector<float>(4, 0.0f);
    float minHeight_ = 0;
    float maxHeight_ = 0;
    uint32_t revision_ = 0;
};

}  // namespace engine
