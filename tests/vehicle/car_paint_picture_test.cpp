// Liveries and paints drawn for real through the "RallyHue" shader, on desktop GL and GL ES: on every
// car body the paint takes the new colour while glass, tyres, lamps and the other trim keep theirs,
// and a contact sheet (cars_paint_sheet.png: a row per car, its own colours, the five liveries and
// three body/trim pairs) shows each look with its rear lamps still red.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/mats.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "render/contact_sheet.h"
#include "tests/vehicle/car_scene.h"
#include "tests/vehicle/car_studio.h"
#include "tests/vehicle/paint_hue.h"

namespace {

using engine::Vec3;
using Mode = CarController::Mode;

// One look of a car: a livery (body and trim -1) or a body and trim paint.
struct Look {
    int livery, body, trim;
};
constexpr Look Looks[] = {{0, -1, -1}, {1, -1, -1}, {2, -1, -1}, {3, -1, -1}, {4, -1, -1},
                          {5, -1, -1}, {0, 3, 0},   {0, 5, 2},   {0, 10, 1}};

void Apply(CarController& car, const Look& l) {
    car.SetLivery(l.livery);
    if (l.body >= 0 || l.trim >= 0) car.SetPaint(l.body, l.trim);
}

// The hue, saturation and value the paint area should now show, and whether near-white follows a
// trim colour (white.a 0: white stays white).
struct Want {
    bool paints;  // false: the body shows its own texture
    float hue, sat;
    engine::Color white;
};

Want WantFor(const CarController& car, const Look& l) {
    const BakedCar& b = *car.body.baked;
    if (l.body < 0 && l.trim < 0) {
        if (l.livery == 0 || !b.hasPaint) return {false, 0, 0, {0, 0, 0, 0}};
        const CarController::Scheme& s = CarController::Schemes[size_t(l.livery)];
        return {true, s.hue, -1, s.recolorWhite ? s.white : engine::Color{0, 0, 0, 0}};
    }
    car_paint::PaintTarget t = car_paint::TargetFor(CarController::BodyPaints[size_t(l.body)].color);
    return {true, t.hue, t.sat * 0.9f,
            l.trim >= 0 ? CarController::TrimPaints[size_t(l.trim)].color : engine::Color{0, 0, 0, 0}};
}

struct Hsv {
    float h, s, v;
};
Hsv HsvOf(const uint8_t* p) {
    Hsv o;
    paint_hue::ToHsv(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, o.h, o.s, o.v);
    return o;
}

// On desktop GL and on GL ES, as a phone runs the shader.
class CarPaintTexture : public ::testing::TestWithParam<bool> {};

TEST_P(CarPaintTexture, PaintTakesTheNewColourWhileGlassTyresLampsAndTrimKeepTheirs) {
    car_test::ResetGlobals();
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, 64, 64, GetParam());
    ASSERT_TRUE(backend) << "no offscreen GL here";
    auto& rs = e.Get<engine::RenderSystem>();
    for (const CarDef& def : Roster::All) {
        SCOPED_TRACE(std::string(def.id));
        CarController* car = CarController::Create(Mode::Showcase, def, 0);
        ASSERT_TRUE(car->body.baked && car->body.atlas)
            << "no body model: is the build's assets folder there?";
        const std::vector<uint8_t>& own = car->body.atlas->Pixels();
        const float paintHue = car->body.baked->paintHue;
        for (const Look& l : Looks) {
            Want want = WantFor(*car, l);
            if (!want.paints) continue;
            SCOPED_TRACE("look " + std::to_string(l.livery) + " " + std::to_string(l.body) + " " +
                         std::to_string(l.trim));
            Apply(*car, l);
            ASSERT_EQ(car->body.bodyMat->mainTexture, car->body.liveryRt);
            std::vector<uint8_t> px;
            int w = 0, h = 0;
            ASSERT_TRUE(rs.ReadPixels(car->body.liveryRt.get(), px, true, &w, &h));
            ASSERT_EQ(size_t(w) * size_t(h) * 4, own.size()) << "the recoloured body is the atlas's size";

            // Sorted by what the body's own pixel is; a pixel that is none of these is not judged.
            int paint = 0, paintWrong = 0, kept = 0, keptWrong = 0, lamps = 0, white = 0, whiteWrong = 0;
            for (size_t i = 0; i < own.size(); i += 4) {
                Hsv a = HsvOf(&own[i]), b = HsvOf(&px[i]);
                float gap = paint_hue::Distance(a.h, paintHue);
                bool same = std::abs(own[i] - px[i]) <= 3 && std::abs(own[i + 1] - px[i + 1]) <= 3 &&
                            std::abs(own[i + 2] - px[i + 2]) <= 3;
                if (a.s > 0.3f && a.v > 0.25f && gap < 0.05f) {
                    ++paint;
                    // A grey or black paint has no hue to check, only its darkness.
                    bool ok = want.sat >= 0 && want.sat < 0.2f ? (l.body != 10 || b.v < 0.15f)
                                                               : paint_hue::Distance(b.h, want.hue) < 0.03f;
                    paintWrong += !ok;
                } else if (a.s < 0.03f && a.v > 0.9f) {
                    ++white;
                    const engine::Color& t = want.white;
                    bool ok = t.a == 0 ? same
                                       : std::abs(px[i] / 255.0f - t.r) < 0.08f &&
                                             std::abs(px[i + 1] / 255.0f - t.g) < 0.08f &&
                                             std::abs(px[i + 2] / 255.0f - t.b) < 0.08f;
                    whiteWrong += !ok;
                } else if ((gap > 0.075f || a.s < 0.14f || a.v < 0.09f) && !(a.s < 0.06f && a.v > 0.84f)) {
                    // Glass, tyres, lamps, chrome, greys, decals: kept exactly.
                    if (a.s > 0.5f && a.v > 0.25f && paint_hue::Distance(a.h, 0) < 0.035f) ++lamps;
                    ++kept;
                    keptWrong += !same;
                }
            }
            EXPECT_GT(paint, int(own.size() / 4 / 50)) << "no paint area found";
            EXPECT_LE(paintWrong, paint / 100) << "of " << paint << " paint pixels";
            EXPECT_GT(lamps, 0) << "the lamps are not in the atlas";
            EXPECT_EQ(keptWrong, 0) << "of " << kept << " pixels that are not paint";
            EXPECT_GT(white, 0);
            EXPECT_EQ(whiteWrong, 0) << "of " << white << " white pixels";
        }
        e.Destroy(&car->GetNode());
        e.Frame(0.016f);
    }
    car_test::ResetGlobals();
}

INSTANTIATE_TEST_SUITE_P(Flavours, CarPaintTexture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "es30" : "desktop"; });

constexpr int TileW = 256, TileH = 160;

TEST(CarPaintPictures, ContactSheetOfEveryCarInEveryLook) {
    car_test::ResetGlobals();
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, TileW, TileH, false);
    ASSERT_TRUE(backend) << "no offscreen GL here";
    e.quality.antiAliasing = 0;
    e.quality.shadows = engine::ShadowMode::HardAndSoft;
    engine::Node* camNode = car_test::Studio(e);
    auto* cam = camNode->GetComponent<engine::Camera>();

    auto draw = [&](std::vector<uint8_t>& rgb) {
        e.Frame(0.016f);
        backend->Present(e, nullptr);
        rgb.clear();
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, rgb, false));
    };
    // The pixel a world point lands on, or null off the picture.
    auto at = [&](const std::vector<uint8_t>& rgb, Vec3 p) -> const uint8_t* {
        Vec3 local = camNode->InverseTransformPoint(p);
        float t = std::tan(cam->fieldOfView * 3.14159265f / 360.0f);
        float ny = local.y / (local.z * t), nx = local.x / (local.z * t * float(TileW) / TileH);
        int x = int((nx * 0.5f + 0.5f) * TileW), y = int((ny * 0.5f + 0.5f) * TileH);
        if (x < 0 || y < 0 || x >= TileW || y >= TileH) return nullptr;
        return &rgb[(size_t(y) * TileW + size_t(x)) * 3];
    };

    std::vector<std::vector<uint8_t>> tiles;
    for (const CarDef& def : Roster::All) {
        SCOPED_TRACE(std::string(def.id));
        CarController* car = CarController::Create(Mode::Showcase, def, 0);
        ASSERT_TRUE(car->body.baked) << "no body model: is the build's assets folder there?";
        const engine::Bounds& b = car->ModelBounds();
        Vec3 size = b.Size(), centre = (b.min + b.max) * 0.5f;
        float reach = std::max({size.z, size.x * 1.6f, size.y * 1.9f});
        camNode->SetPosition(centre + glm::normalize(Vec3(0.55f, 0.35f, -1)) * reach * 1.6f);
        camNode->LookAt(centre - Vec3(0, size.y * 0.08f, 0));
        for (const Look& l : Looks) {
            SCOPED_TRACE("look " + std::to_string(l.livery) + " " + std::to_string(l.body) + " " +
                         std::to_string(l.trim));
            Apply(*car, l);
            std::vector<uint8_t> rgb;
            draw(rgb);
            Want want = WantFor(*car, l);
            if (want.paints && (want.sat < 0 || want.sat > 0.3f)) {
                int hits = 0;
                for (size_t i = 0; i < rgb.size(); i += 3) {
                    Hsv c = HsvOf(&rgb[i]);
                    hits += c.s > 0.3f && c.v > 0.15f && paint_hue::Distance(c.h, want.hue) < 0.05f;
                }
                EXPECT_GT(hits, TileW * TileH / 50) << "the new colour does not show";
            }
            Vec3 spot = car->TailSpot();
            for (float s : {-1.0f, 1.0f}) {
                const uint8_t* px = at(rgb, car->GetNode().TransformPoint({s * spot.x, spot.y, spot.z}));
                ASSERT_NE(px, nullptr);
                EXPECT_TRUE(px[0] > 50 && px[0] > 2.5f * std::max(px[1], px[2]))
                    << "lamp " << s << " shows " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
            }
            tiles.push_back(std::move(rgb));
        }
        e.Destroy(&car->GetNode());
        e.Frame(0.016f);
    }
    EXPECT_TRUE(contact_sheet::Write("cars_paint_sheet.png", tiles, TileW, TileH, int(std::size(Looks))));
    car_test::ResetGlobals();
}

}  // namespace
