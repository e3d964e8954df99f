// The flat fallback stage as the game builds it, drawn offscreen from a low camera: sand below, sky
// above, and a test cube whose shadow shows at high quality and not at low.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "flat_game.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "common/game_settings.h"
#include "common/mats.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/car_controller.h"
#include "world/time_of_day.h"

namespace {

constexpr int W = 1280, H = 720;

struct Rgb {
    float r, g, b;
};

class FallbackStagePicture : public ::testing::Test {
protected:
    void SetUp() override {
        backend = BootFlatGame(e, W, H);
        ASSERT_TRUE(backend);
        GameFlow::Instance->SetEnabled(false);  // keep the menu camera from moving ours
        // The stage alone: no menu over it, no showcase car on it.
        if (MenuUI* m = GameFlow::Instance->menu.Get()) m->HideAll();
        if (CarController* c = GameFlow::Instance->showcase.Get()) e.Destroy(&c->GetNode());

        // A 2 m test cube on the sand, the camera low beside it looking along the ground.
        cube = e.CreateNode("TestCube");
        cube->SetPosition({400, 1, 130});
        cube->SetLocalScale(engine::Vec3(2));
        auto* r = cube->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Cube();
        r->material = Mats::Make({0.85f, 0.2f, 0.15f, 1}, 0.4f, 0);
        engine::Node* cam = e.FindWithTag("MainCamera");
        cam->SetPosition({396, 1.7f, 122});
        cam->LookAt({401, 0.8f, 134});
        cam->GetComponent<engine::Camera>()->fieldOfView = 55;
    }
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }

    void Draw(int quality, const char* name) {
        GameSettings::Quality = quality;
        GameSettings::Apply(TimeOfDay::NightNow);
        e.Frame(0);
        backend->Present(e, nullptr);
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false));
        if (const char* dir = std::getenv("KARVELO_TEST_PICTURES")) {
            engine::WritePng(std::string(dir) + "/" + name, W, H, 3, pixels);
        }
    }
    Rgb At(int x, int y) const {  // from the bottom-left
        const uint8_t* p = &pixels[(size_t(y) * W + size_t(x)) * 3];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    // Share of a band of rows whose pixels look like sand (warm) or sky (blue).
    float Share(int y0, int y1, bool sand) const {
        int hits = 0, n = 0;
        for (int y = y0; y < y1; y += 8)
            for (int x = 0; x < W; x += 8, ++n) {
                Rgb c = At(x, y);
                hits += sand ? (c.r > c.b + 0.15f) : (c.b > c.r + 0.05f);
            }
        return float(hits) / float(n);
    }
    // Darkest sand in the band right behind the cube, where its shadow falls.
    float DarkestNearCube() const {
        float darkest = 1;
        for (int y = 0; y < H / 2; y += 2)
            for (int x = 0; x < W; x += 2) {
                Rgb c = At(x, y);
                bool sandHue = c.r > c.b + 0.05f && c.g > 0.6f * c.r;  // sand lit or shaded, not the red cube
                if (sandHue) darkest = std::min(darkest, c.r);
            }
        return darkest;
    }

    engine::Engine e;
    std::unique_ptr<engine::Backend> backend;
    engine::Node* cube = nullptr;
    std::vector<uint8_t> pixels;
};

TEST_F(FallbackStagePicture, SandBelowSkyAboveAndTheCubesShadowOnlyAtHighQuality) {
    Draw(2, "fallback_stage_q2.png");
    EXPECT_GT(Share(0, H / 2 - 40, true), 0.85f) << "sand fills the lower half";
    EXPECT_GT(Share(H / 2 + 80, H, false), 0.9f) << "sky fills the upper half";
    float shadowed = DarkestNearCube();

    Draw(0, "fallback_stage_q0.png");
    EXPECT_GT(Share(0, H / 2 - 40, true), 0.85f);
    float unshadowed = DarkestNearCube();
    EXPECT_LT(shadowed, unshadowed - 0.2f) << "a shadow darkens the sand at quality 2 only";
}

}  // namespace
