// Every generated stage drawn offscreen from a raised camera near route point 22, where the menu's
// showcase car stands, and tiled into one contact sheet: each must show ground and sky and look like
// none of the others. The sheet goes to KARVELO_TEST_PICTURES, or to pictures/ in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "common/route_path.h"
#include "render/contact_sheet.h"
#include "support/stage_loading.h"
#include "world/stage_file.h"
#include "world/stages.h"

namespace {

constexpr int TileW = 480, TileH = 270, Columns = 5;

struct Tile {
    std::string id;
    std::vector<uint8_t> rgb;  // bottom row first
};

// The camera of the sheet: behind and above the showcase spot, looking down the road past it.
void PlaceCamera(engine::Node* cam) {
    RoutePath* r = RoutePath::Instance;
    engine::Vec3 p = r->Point(22), t = r->Tangent(22);
    engine::Vec3 right = glm::cross(engine::kUp, t);
    // Turned 35 degrees off the road to the left, into the loop, where each stage keeps its landmark.
    engine::Vec3 look = 0.82f * t - 0.57f * right;
    engine::Vec3 at = p - 22.0f * t + 12.0f * right + engine::Vec3(0, 20, 0);
    cam->SetPosition(at);
    cam->LookAt(at + 100.0f * look - engine::Vec3(0, 16, 0));
}

// A coarse thumbnail (16 x 9 cells of mean colour) to compare tiles by.
std::vector<float> Thumb(const std::vector<uint8_t>& rgb) {
    std::vector<float> out(16 * 9 * 3, 0);
    for (int y = 0; y < TileH; ++y)
        for (int x = 0; x < TileW; ++x) {
            size_t cell = size_t((y * 9 / TileH) * 16 + x * 16 / TileW);
            for (int c = 0; c < 3; ++c)
                out[cell * 3 + size_t(c)] += rgb[(size_t(y) * TileW + size_t(x)) * 3 + size_t(c)];
        }
    float per = float(TileW / 16) * float(TileH / 9) * 255.0f;
    for (float& v : out) v /= per;
    return out;
}

float Difference(const std::vector<float>& a, const std::vector<float>& b) {
    float sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / float(a.size());
}

TEST(StagePictures, EveryStageShowsItsGroundAndSkyAndLooksLikeNoOther) {
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, TileW, TileH, false);
    ASSERT_TRUE(backend) << "no offscreen GL here";
    e.quality.antiAliasing = 0;
    StageFiles::Register(e);
    engine::Node* cam = e.CreateNode("Cam");
    auto* camera = cam->AddComponent<engine::Camera>();
    camera->fieldOfView = 55;
    camera->farClip = 2500;
    e.MakePersistent(cam);

    std::vector<Tile> tiles;
    for (const StageDef& def : Stages::All) {
        engine::Scene* s = stage_test::Load(e, def.id);
        ASSERT_NE(s, nullptr) << def.id << ": the generated stage does not load";
        ASSERT_NE(RoutePath::Instance, nullptr);
        PlaceCamera(cam);
        e.Frame(0.016f);
        backend->Present(e, nullptr);
        Tile t{std::string(def.id), {}};
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, t.rgb, false));
        if (const char* d = std::getenv("KARVELO_TEST_PICTURES"))
            engine::WritePng(std::string(d) + "/stage_" + t.id + ".png", TileW, TileH, 3, t.rgb);
        tiles.push_back(std::move(t));
        stage_test::Unload(e, s);
    }

    std::vector<std::vector<uint8_t>> pictures;
    for (const Tile& t : tiles) pictures.push_back(t.rgb);
    EXPECT_TRUE(contact_sheet::Write("stage_contact_sheet.png", pictures, TileW, TileH, Columns));

    std::vector<std::vector<float>> thumbs;
    for (const Tile& t : tiles) {
        thumbs.push_back(Thumb(t.rgb));
        // The top row of cells (sky, far hills) and the bottom row (the ground at the camera's feet)
        // are not the same colour.
        const std::vector<float>& th = thumbs.back();
        float apart = 0;
        for (size_t c = 0; c < 16 * 3; ++c) apart += std::abs(th[8 * 16 * 3 + c] - th[c]) / (16 * 3);
        EXPECT_GT(apart, 0.05f) << t.id << " shows no sky above its ground";
    }
    float closest = 1;
    for (size_t a = 0; a < tiles.size(); ++a)
        for (size_t b = a + 1; b < tiles.size(); ++b) {
            float d = Difference(thumbs[a], thumbs[b]);
            closest = std::min(closest, d);
            EXPECT_GT(d, 0.025f) << tiles[a].id << " and " << tiles[b].id << " look alike";
        }
    RecordProperty("closest_pair_difference", std::to_string(closest));
}

}  // namespace
