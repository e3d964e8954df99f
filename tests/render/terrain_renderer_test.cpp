// The terrain's level of detail: full detail near the camera, coarser with distance, and less
// coarsening for a stricter pixel error; fine meshes nobody draws are let go and their room reused.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/physics/terrain.h"
#include "engine/render/terrain_renderer.h"
#include "common/mats.h"

namespace {

struct Hills {
    engine::Engine e;
    engine::Terrain* terrain;
    engine::TerrainRenderer* renderer;
    // Waves of `amplitude` (of the 60 m height range) about 50 m long.
    explicit Hills(float amplitude = 0.1f) {
        engine::Node* n = e.CreateNode("Terrain");
        terrain = n->AddComponent<engine::Terrain>();
        terrain->SetSize(1024, 1024, 60);
        constexpr int N = 257;
        std::vector<float> h(N * N);
        for (int z = 0; z < N; ++z)
            for (int x = 0; x < N; ++x) h[size_t(z * N + x)] = 0.5f + amplitude * std::sin(x * 0.5f) * std::cos(z * 0.43f);
        terrain->SetHeights01(h, N);
        renderer = n->AddComponent<engine::TerrainRenderer>();
        renderer->material = Mats::Make({0.7f, 0.6f, 0.4f, 1}, 0.1f, 0);
    }
    // A camera at eye; with a target, it looks there through a 60 degree frustum, 2 km deep.
    size_t Collect(engine::Vec3 eye, float pixelError, const engine::Vec3* target = nullptr) {
        terrain->pixelError = pixelError;
        engine::CameraView v;
        v.position = eye;
        v.pixelHeight = 720;
        v.fieldOfView = 60;
        if (target) {
            engine::Mat4 view = glm::lookAtLH(eye, *target, engine::kUp);
            engine::Mat4 proj = glm::perspectiveLH_NO(glm::radians(60.0f), 16.0f / 9, 0.3f, 2000.0f);
            v.frustum = engine::FrustumPlanes(proj * view);
            v.hasFrustum = true;
        }
        std::vector<engine::DrawItem> items;
        renderer->Collect(v, items);
        return renderer->LastTriangles();
    }
};

TEST(TerrainRenderer, DetailFallsWithDistanceAndRisesWithAStricterPixelError) {
    Hills h;
    size_t loose = h.Collect({5, 40, 5}, 32);
    EXPECT_EQ(h.renderer->ChunkCount(), 64);
    EXPECT_EQ(h.renderer->LastLevel(0), 0) << "the chunk under the camera is at full detail";
    EXPECT_GT(h.renderer->LastLevel(63), 1) << "the far corner is coarse";
    size_t full = 256u * 256u * 2u;
    EXPECT_LT(loose, full / 3);
    size_t strict = h.Collect({5, 40, 5}, 2);
    EXPECT_GT(strict, loose);
    // Moving the camera to the far corner swaps which end is fine.
    h.Collect({1020, 40, 1020}, 32);
    EXPECT_EQ(h.renderer->LastLevel(63), 0);
    EXPECT_GT(h.renderer->LastLevel(0), 1);
}

TEST(TerrainRenderer, OverItsBudgetTheChunksInViewCoarsenUntilTheyFit) {
    Hills h;
    engine::Vec3 eye{500, 40, 100}, ahead{500, 30, 900};
    size_t free = h.Collect(eye, 2, &ahead);
    size_t inViewFree = h.renderer->LastTrianglesInView();
    ASSERT_GT(inViewFree, 20000u) << "the strict pixel error must ask for more than the budget";
    EXPECT_LT(inViewFree, free) << "chunks behind the camera are not counted";

    h.renderer->triangleBudget = 12000;
    size_t capped = h.Collect(eye, 2, &ahead);
    EXPECT_LE(h.renderer->LastTrianglesInView(), 12000u);
    EXPECT_GT(h.renderer->LastTrianglesInView(), 6000u) << "no coarser than the budget needs";
    EXPECT_GT(h.renderer->LastTolerance(), 2.0f);
    EXPECT_LT(capped, free);
    EXPECT_EQ(h.terrain->pixelError, 2) << "the stage's own setting is left as it was";

    // A loose pixel error under the budget is left alone.
    h.Collect(eye, 32, &ahead);
    EXPECT_FLOAT_EQ(h.renderer->LastTolerance(), 32);
}

TEST(TerrainRenderer, TheShadowMapTakesACoarserGroundThatNeverRisesAboveTheDrawnOne) {
    Hills h(0.004f);
    h.terrain->pixelError = 1;
    engine::CameraView v;
    v.position = {500, 40, 500};
    std::vector<engine::DrawItem> items;
    h.renderer->Collect(v, items);
    int coarser = 0;
    for (const engine::DrawItem& d : items) {
        if (!d.shadowMesh) continue;
        ++coarser;
        EXPECT_LT(d.shadowMesh->TriangleCount(), d.mesh->TriangleCount());
        engine::Vec3 o = h.terrain->Origin();
        const auto& ps = d.shadowMesh->positions;
        const auto& ix = d.shadowMesh->indices;
        // Across its triangles (a coarse one spans dips of the ground as well as bumps).
        for (size_t i = 0; i + 2 < ix.size(); i += 3) {
            engine::Vec3 w = o + (ps[ix[i]] + ps[ix[i + 1]] + ps[ix[i + 2]]) / 3.0f;
            float ground = h.terrain->HeightAt(w);
            EXPECT_LE(w.y, ground + 1e-3f);
            EXPECT_GE(w.y, ground - engine::TerrainRenderer::ShadowError - 2.01f);
        }
    }
    EXPECT_GT(coarser, 0) << "gentle hills seen with a strict pixel error have coarser shadow casters";
}

// A camera driving round the edge of the ground, one frame a second: what it holds stays near what
// one place needs instead of growing to the whole ground, and once the kept meshes are warm a lap
// rebuilds the ground it passes into them without allocating.
TEST(TerrainRenderer, FineMeshesNoCameraDrewAreLetGoAndTheirRoomReused) {
    Hills h;
    h.terrain->pixelError = 4;
    std::vector<engine::DrawItem> items;
    items.reserve(4096);
    auto frameAt = [&](engine::Vec3 eye) {
        h.e.time.frameCount += 1;
        h.e.time.realTime += 1;
        engine::CameraView v;
        v.position = eye;
        v.pixelHeight = 720;
        v.fieldOfView = 60;
        items.clear();
        h.renderer->Collect(v, items);
    };
    // Round the square 100 m in from the edges, 20 m a frame.
    auto lap = [&](size_t& most) {
        for (float d = 0; d < 4 * 824; d += 20) {
            float side = std::floor(d / 824), along = d - side * 824;
            engine::Vec3 eye = side == 0   ? engine::Vec3{100 + along, 40, 100}
                               : side == 1 ? engine::Vec3{924, 40, 100 + along}
                               : side == 2 ? engine::Vec3{924 - along, 40, 924}
                                           : engine::Vec3{100, 40, 924 - along};
            frameAt(eye);
            most = std::max(most, h.renderer->LiveMeshes() + h.renderer->SpareMeshes());
        }
    };
    frameAt({100, 40, 100});
    const size_t atOnePlace = h.renderer->LiveMeshes();
    size_t most = 0;
    lap(most);
    lap(most);
    // Everything a lap draws held at once would be every chunk at its finest level seen.
    EXPECT_LT(most, atOnePlace * 2) << "a lap kept the fine ground it passed";

    // Standing still (once what the way there drew is let go), nothing drawn is let go or rebuilt.
    for (int i = 0; i < 8; ++i) frameAt({500, 40, 100});
    const size_t still = h.renderer->LiveMeshes();
    EXPECT_LT(still, most);
    const uint64_t before = engine::AllocationCount();
    for (int i = 0; i < 20; ++i) frameAt({500, 40, 100});
    EXPECT_EQ(engine::AllocationCount() - before, 0u);
    EXPECT_EQ(h.renderer->LiveMeshes(), still);
    EXPECT_EQ(items.size(), size_t(h.renderer->ChunkCount())) << "every chunk is still drawn";

    // Warm: a further lap builds into kept meshes.
    lap(most);
    const uint64_t lapStart = engine::AllocationCount();
    lap(most);
    EXPECT_EQ(engine::AllocationCount() - lapStart, 0u) << "a warm lap allocated chunk meshes";
}

}  // namespace
