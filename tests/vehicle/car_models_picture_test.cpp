// Every car body drawn offscreen in daylight, from behind and from the side, tiled into one contact
// sheet (cars_contact_sheet.png, two cars a row): each shows its own paint, fills a fair part of its
// tile, and shows its modelled red rear lamps where the lamp glows are placed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "render/contact_sheet.h"
#include "tests/vehicle/car_scene.h"
#include "tests/vehicle/car_studio.h"
#include "tests/vehicle/paint_hue.h"
#include "common/mats.h"

namespace {

using engine::Vec3;
constexpr int TileW = 400, TileH = 250;

struct Shot {
    engine::Engine& e;
    engine::Backend& backend;
    engine::Node* camNode;
    engine::Camera* cam;
    std::vector<uint8_t> rgb;

    void Draw() {
        e.Frame(0.016f);
        backend.Present(e, nullptr);
        rgb.clear();
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, rgb, false));
    }
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * TileW + size_t(x)) * 3]; }
    // The pixel a world point lands on, or null off the picture.
    const uint8_t* AtWorld(Vec3 p) const {
        Vec3 local = camNode->InverseTransformPoint(p);
        float t = std::tan(cam->fieldOfView * 3.14159265f / 360.0f);
        float ny = local.y / (local.z * t), nx = local.x / (local.z * t * float(TileW) / TileH);
        int x = int((nx * 0.5f + 0.5f) * TileW), y = int((ny * 0.5f + 0.5f) * TileH);
        if (x < 0 || y < 0 || x >= TileW || y >= TileH) return nullptr;
        return At(x, y);
    }
};

// Share of the pixels that differ from the empty scene's, and share that wear the car's paint hue.
void Measure(const std::vector<uint8_t>& car, const std::vector<uint8_t>& empty, float hue, float& covered,
             float& painted) {
    int diff = 0, paint = 0, n = TileW * TileH;
    for (int i = 0; i < n; ++i) {
        const uint8_t *a = &car[size_t(i) * 3], *b = &empty[size_t(i) * 3];
        diff += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
        float h, s, v;
        paint_hue::ToHsv(a[0] / 255.0f, a[1] / 255.0f, a[2] / 255.0f, h, s, v);
        paint += s > 0.3f && v > 0.15f && paint_hue::Distance(h, hue) < 0.05f;
    }
    covered = float(diff) / float(n);
    painted = float(paint) / float(n);
}

TEST(CarModelPictures, EveryBodyFromBehindAndTheSideShowsItsPaintAndItsRearLamps) {
    car_test::ResetGlobals();
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, TileW, TileH, false);
    ASSERT_TRUE(backend) << "no offscreen GL here";
    e.quality.antiAliasing = 0;
    e.quality.shadows = engine::ShadowMode::HardAndSoft;
    engine::Node* camNode = car_test::Studio(e);
    auto* cam = camNode->GetComponent<engine::Camera>();
    Shot shot{e, *backend, camNode, cam, {}};

    // The two views, framed on the car's own size.
    auto place = [&](int view, const engine::Bounds& b) {
        Vec3 size = b.Size(), centre = (b.min + b.max) * 0.5f;
        float reach = std::max({size.z, size.x * 1.6f, size.y * 1.9f});
        Vec3 dir = view == 0 ? Vec3(0.28f, 0.3f, -1) : Vec3(1, 0.22f, 0.32f);
        camNode->SetPosition(centre + glm::normalize(dir) * reach * 1.75f);
        camNode->LookAt(centre - Vec3(0, size.y * 0.08f, 0));
    };
    std::vector<std::vector<uint8_t>> tiles;
    for (const CarDef& def : Roster::All) {
        SCOPED_TRACE(std::string(def.id));
        CarController* car = CarController::Create(CarController::Mode::Showcase, def, 0);
        ASSERT_TRUE(car->body.baked) << "no body model: is the build's assets folder there?";
        const engine::Bounds& b = car->ModelBounds();
        for (int v = 0; v < 2; ++v) {
            place(v, b);
            // The empty scene from the same place, to tell the car from its background.
            car->GetNode().SetActive(false);
            shot.Draw();
            std::vector<uint8_t> background = shot.rgb;
            car->GetNode().SetActive(true);
            shot.Draw();
            float covered, painted;
            Measure(shot.rgb, background, car->body.baked->paintHue, covered, painted);
            EXPECT_GT(covered, 0.12f) << "view " << v;
            if (car->body.baked->hasPaint) {
                EXPECT_GT(painted, 0.02f) << "view " << v << ": its paint does not show";
            }
            if (v == 0) {
                // The modelled lamps are red where the lamp glows go.
                engine::Node& n = car->GetNode();
                Vec3 spot = car->TailSpot();
                for (float s : {-1.0f, 1.0f}) {
                    const uint8_t* px = shot.AtWorld(n.TransformPoint({s * spot.x, spot.y, spot.z}));
                    ASSERT_NE(px, nullptr);
                    EXPECT_TRUE(px[0] > 50 && px[0] > 2.5f * std::max(px[1], px[2]))
                        << "lamp " << s << " shows " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
                }
            }
            if (const char* d = std::getenv("KARVELO_TEST_PICTURES"))
                engine::WritePng(std::string(d) + "/car_" + std::string(def.id) + (v ? "_side" : "_rear") + ".png",
                                 TileW, TileH, 3, shot.rgb);
            tiles.push_back(shot.rgb);
        }
        e.Destroy(&car->GetNode());
        e.Frame(0.016f);
    }
    EXPECT_TRUE(contact_sheet::Write("cars_contact_sheet.png", tiles, TileW, TileH, 4));
    car_test::ResetGlobals();
}

}  // namespace
