// The far copies of meshes: coarser, in place, facing the same way, colours kept apart; and the mesh
// renderer that switches to them with distance.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/mesh_simplify.h"
#include "engine/render/renderer.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// A 4 x 2 m sheet facing up of n x n faceted quads, the left half textured from atlas square (0, 0)
// and the right half from square (1, 0) of an 8 x 8 atlas.
engine::Mesh Sheet(int n) {
    engine::Mesh m;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float x0 = 4.0f * i / n, x1 = 4.0f * (i + 1) / n, z0 = 2.0f * j / n, z1 = 2.0f * (j + 1) / n;
            Vec2 uv = i < n / 2 ? Vec2(0.06f, 0.06f) : Vec2(0.19f, 0.06f);
            uint32_t b = uint32_t(m.positions.size());
            for (Vec3 p : {Vec3(x0, 0, z0), Vec3(x1, 0, z0), Vec3(x0, 0, z1), Vec3(x1, 0, z1)}) {
                m.positions.push_back(p);
                m.uvs.push_back(uv);
            }
            // Seen from above (+x right, +z up the picture), counter-clockwise, as Mesh::Plane has them.
            m.indices.insert(m.indices.end(), {b, b + 3, b + 2, b, b + 1, b + 3});
        }
    m.Apply();
    return m;
}

TEST(MeshSimplify, AFineSheetBecomesAFewFacesInPlaceFacingUpWithItsTwoColoursApart) {
    engine::Mesh fine = Sheet(32);
    auto coarse = engine::SimplifyByClustering(fine, 0.5f, 1.0f / 8);
    ASSERT_GT(coarse->TriangleCount(), 0u);
    EXPECT_LT(coarse->TriangleCount() * 10, fine.TriangleCount()) << "a tenth of the triangles or fewer";
    const engine::Bounds &a = fine.GetBounds(), &b = coarse->GetBounds();
    EXPECT_NEAR(glm::length(a.min - b.min), 0, 0.5f);
    EXPECT_NEAR(glm::length(a.max - b.max), 0, 0.5f);
    for (size_t t = 0; t < coarse->indices.size(); t += 3) {
        const Vec3 n = coarse->normals[coarse->indices[t]];
        EXPECT_GT(n.y, 0.99f) << "triangle " << t / 3 << " turned over";
        // The corners of a triangle come from one atlas square: no face blends the two colours.
        Vec2 u0 = coarse->uvs[coarse->indices[t]];
        for (int k = 1; k < 3; ++k) EXPECT_EQ(coarse->uvs[coarse->indices[t + size_t(k)]], u0);
    }
}

TEST(MeshSimplify, EmptyOrUnusableInputGivesAnEmptyMesh) {
    engine::Mesh none;
    EXPECT_EQ(engine::SimplifyByClustering(none, 0.5f, 0)->TriangleCount(), 0u);
    engine::Mesh bad = Sheet(2);
    bad.indices = {0, 1, 99};  // an index past the vertices
    EXPECT_EQ(engine::SimplifyByClustering(bad, 0.5f, 0)->TriangleCount(), 0u);
    EXPECT_EQ(engine::SimplifyByClustering(Sheet(2), 0, 0)->TriangleCount(), 0u);
}

TEST(MeshRendererFar, DrawsTheFarMeshBeyondItsDistanceSoonerAtLowQuality) {
    engine::Engine e;
    auto* r = e.CreateNode("Car")->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Cube();
    r->farMesh = engine::Mesh::Quad();
    r->farDistance = 40;
    r->material = std::make_shared<engine::Material>();
    auto drawn = [&](float z, float lodBias) {
        e.quality.lodBias = lodBias;
        engine::CameraView v;
        v.position = {0, 0, z};
        std::vector<engine::DrawItem> items;
        r->Collect(v, items);
        return items.size() == 1 ? items[0].mesh : nullptr;
    };
    struct Case {
        float z, lodBias;
        bool far;
    };
    for (Case c : {Case{39, 1.2f, false}, {41, 1.2f, true}, {19, 0.4f, false}, {21, 0.4f, true}})
        EXPECT_EQ(drawn(c.z, c.lodBias), c.far ? r->farMesh.get() : r->mesh.get())
            << "at " << c.z << " m, bias " << c.lodBias;
}

}  // namespace
