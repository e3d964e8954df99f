// Meshes: vertex arrays with 16- or 32-bit indices, primitives made once and shared, and bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct Bounds {
    Vec3 min{0}, max{0};
    bool empty = true;
    Vec3 Center() const { return (min + max) * 0.5f; }
    Vec3 Size() const { return max - min; }
    // Inline: particles, trails and culling call these many thousand times a frame.
    void Encapsulate(Vec3 p) {
        if (empty) {
            min = max = p;
            empty = false;
            return;
        }
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    void Encapsulate(const Bounds& b) {
        if (b.empty) return;
        Encapsulate(b.min);
        Encapsulate(b.max);
    }
    // The axis-aligned box around this box moved by m.
    Bounds Transformed(const Mat4& m) const;
};

class Mesh {
public:
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;   // empty: flat lighting from the face
    std::vector<Vec2> uvs;
    std::vector<Vec4> colors;    // empty: white
    std::vector<uint32_t> indices;  // triangles; uploaded as 16-bit when every index fits
    bool dynamic = false;        // rewritten often (particles, trails): streamed, not kept

    const Bounds& GetBounds() const { return bounds_; }
    void RecalculateBounds();
    void RecalculateNormals();
    // Call after changing the arrays so the GPU copy follows; also refreshes the bounds.
    void Apply();
    uint32_t Version() const { return version_; }
    size_t TriangleCount() const { return indices.size() / 3; }
    bool Uses32BitIndices() const { return positions.size() > 65535; }

    // Shared primitives, made on first use: a 1 m cube, a 1 m quad facing -z, a 10 m plane facing +y,
    // a cylinder 1 m across and 2 m high, a sphere 1 m across.
    static std::shared_ptr<Mesh> Cube();
    static std::shared_ptr<Mesh> Quad();
    static std::shared_ptr<Mesh> Plane();
    static std::shared_ptr<Mesh> Cylinder();
    static std::shared_ptr<Mesh> Sphere();

    // Owned by the GL device.
    uint32_t gpuVao = 0, gpuVbo = 0, gpuIbo = 0, gpuVersion = 0, gpuContext = 0;
    ~Mesh();

private:
    Bounds bounds_;
    uint32_t version_ = 1;
};

}  // namespace engine
