// The flat fallback stage as a race starts on it, at the four times of day and at noon in rain, fog and
// snow, drawn offscreen from beside the road. Each picture is kept under KARVELO_TEST_PICTURES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "flat_game.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "ui/hud_ui.h"
#include "vehicle/follow_camera.h"
#include "common/mats.h"
#include "world/road_weather.h"
#include "world/time_of_day.h"
#include "world/weather.h"

namespace {

constexpr int W = 1280, H = 720;

struct Rgb {
    float r, g, b;
    float Luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

class WeatherPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        backend = BootFlatGame(e, W, H);
        ASSERT_TRUE(backend);
        // 2 m cubes on the verge, near and far, for scale, for the sun's shadows and to show how far
        // one sees. The camera stands where the road heads towards the setting sun.
        route = RoutePath::Instance;
        ASSERT_TRUE(route);
        for (int k = 0; k < int(std::size(CubeAhead)); ++k) {
            int i = ViewPoint + CubeAhead[k];
            engine::Vec3 right = glm::cross(engine::kUp, route->Tangent(i));
            engine::Node* cube = e.CreateNode("TestCube");
            cube->SetPosition(route->Point(i) + right * (k % 2 ? -9.0f : 9.0f) + engine::Vec3(0, 1, 0));
            cube->SetLocalScale(engine::Vec3(2));
            auto* r = cube->AddComponent<engine::MeshRenderer>();
            r->mesh = engine::Mesh::Cube();
            r->material = Mats::Make({0.85f, 0.2f, 0.15f, 1}, 0.4f, 0);
            cubes.push_back(cube);
        }
    }
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }

    // Starts a race at this time of day and weather and lets the rain or snow fill the air.
    void Race(int timeOfDay, int weather) {
        GameFlow::Instance->DebugStartRace(0, 1, 0, timeOfDay, weather, 1);
        ASSERT_TRUE(
            e.RunUntil([] { return GameFlow::Instance->InRace() && !GameFlow::Instance->busy; }, 600));
        // Over the road's right, a chase camera's height up, looking down the road; the race's own
        // chase camera is put away so that this one stays.
        GameFlow::Instance->follow->SetEnabled(false);
        // The weather of the world itself, without the HUD's own tint over it.
        if (HudUI* h = GameFlow::Instance->hud.Get()) h->SetVisible(false);
        cam = e.FindWithTag("MainCamera");
        engine::Vec3 right = glm::cross(engine::kUp, route->Tangent(ViewPoint));
        cam->SetPosition(route->Point(ViewPoint) + right * 3.0f + engine::Vec3(0, 4.5f, 0));
        cam->LookAt(route->Point(ViewPoint + 16));
        cam->GetComponent<engine::Camera>()->fieldOfView = 60;
        for (int i = 0; i < 240; ++i) e.Frame(0);  // 8 s: the snow's far layer lives 7 s
    }
    void Draw(const std::string& name) {
        backend->Present(e, nullptr);
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false));
        if (const char* dir = std::getenv("KARVELO_TEST_PICTURES"); dir && !name.empty())
            engine::WritePng(std::string(dir) + "/" + name, W, H, 3, pixels);
    }
    // The pixel a world point lands on, for the camera as it stands.
    Rgb AtWorld(engine::Vec3 p) const {
        auto* c = cam->GetComponent<engine::Camera>();
        engine::Vec3 local = cam->InverseTransformPoint(p);
        float t = std::tan(c->fieldOfView * 3.14159265f / 360.0f);
        float ndcY = local.y / (local.z * t), ndcX = local.x / (local.z * t * float(W) / H);
        return At(std::clamp(int((ndcX * 0.5f + 0.5f) * W), 0, W - 1),
                  std::clamp(int((ndcY * 0.5f + 0.5f) * H), 0, H - 1));
    }
    Rgb At(int x, int y) const {  // from the bottom-left
        const uint8_t* p = &pixels[(size_t(y) * W + size_t(x)) * 3];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    // Mean brightness of a band of rows.
    float Luma(int y0, int y1) const {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; y += 4)
            for (int x = 0; x < W; x += 4, ++n) sum += At(x, y).Luma();
        return float(sum / n);
    }
    // Share of pixels that differ by more than `by` from another frame of the same view.
    float Changed(const std::vector<uint8_t>& other, float by) const {
        int changed = 0, n = 0;
        for (size_t i = 0; i + 2 < pixels.size(); i += 3 * 3, ++n) {
            float d = 0;
            for (size_t c = 0; c < 3; ++c)
                d = std::max(d, std::abs(float(pixels[i + c]) - float(other[i + c])));
            changed += d > by * 255;
        }
        return float(changed) / float(n);
    }
    // Draws the view again with the precipitation hidden and says how much of the picture it made.
    float PrecipitationShare() {
        std::vector<uint8_t> with = pixels;
        engine::Node* fx = Weather::fx.Get();
        if (!fx) return 0;
        fx->SetActive(false);
        Draw("");
        std::vector<uint8_t> without = pixels;
        fx->SetActive(true);
        pixels = with;
        return Changed(without, 0.04f);
    }

    // Route point of the view: there the fallback ring heads towards the setting sun.
    static constexpr int ViewPoint = 279;
    // Route points ahead of the view (4 m apart) where the cubes stand, alternately right and left.
    static constexpr int CubeAhead[] = {5, 12, 24, 34, 45, 60, 80};

    engine::Engine e;
    std::unique_ptr<engine::Backend> backend;
    std::vector<uint8_t> pixels;
    RoutePath* route = nullptr;
    engine::Node* cam = nullptr;
    std::vector<engine::Node*> cubes;
};

TEST_F(WeatherPicture, TheFourTimesOfDayLightTheStageAsTheirPresetsSay) {
    float groundLuma[4], skyLuma[4];
    const char* names[4] = {"weather_tod0_morning.png", "weather_tod1_noon.png", "weather_tod2_sunset.png",
                            "weather_tod3_evening.png"};
    for (int tod = 0; tod < 4; ++tod) {
        SCOPED_TRACE(names[tod]);
        Race(tod, 0);
        EXPECT_EQ(TimeOfDay::NightNow, tod == 3);
        EXPECT_EQ(Weather::DebugParticles(), -1) << "sunny weather has no precipitation";
        Draw(names[tod]);
        groundLuma[tod] = Luma(0, H / 3);
        skyLuma[tod] = Luma(H - H / 4, H);
    }
    EXPECT_LT(groundLuma[3], groundLuma[1] * 0.6f) << "the evening is darker than noon";
    EXPECT_LT(skyLuma[3], 0.2f);
    for (int tod = 0; tod < 3; ++tod) {
        EXPECT_GT(groundLuma[tod], 0.4f) << tod;
        EXPECT_GT(skyLuma[tod], 0.35f) << tod;
    }
    EXPECT_GT(groundLuma[1], groundLuma[0]) << "the high noon sun lights the sand more than the morning's";
}

TEST_F(WeatherPicture, RainFogAndSnowReadClearlyAtNoon) {
    Race(1, 0);
    Draw("");
    float sunnyGround = Luma(0, H / 3);
    auto redness = [this](int cube) {
        Rgb c = AtWorld(cubes[size_t(cube)]->Position());
        return c.r - c.b;
    };
    EXPECT_GT(redness(0), 0.4f);
    EXPECT_GT(redness(4), 0.3f) << "a cube 180 m away is plainly red on a clear day";
    std::vector<uint8_t> sunny = pixels;

    Race(1, 1);
    Draw("weather_noon_rain.png");
    EXPECT_GT(Weather::DebugParticles(), 500);
    EXPECT_LT(Luma(0, H / 3), sunnyGround * 0.6f) << "rain darkens the stage";
    // Thin streaks on purpose (thick ones hid the road): half a percent of the screen and more.
    EXPECT_GT(PrecipitationShare(), 0.005f) << "rain streaks show";
    ASSERT_TRUE(RoadWeather::patches.Get());

    Race(1, 2);
    Draw("weather_noon_fog.png");
    EXPECT_EQ(Weather::DebugParticles(), -1);
    EXPECT_GT(Changed(sunny, 0.1f), 0.4f) << "fog changes the sky and the distance: well over a third";
    EXPECT_GT(redness(0), 0.4f) << "near things stay clear in fog";
    EXPECT_LT(redness(4), 0.15f) << "180 m away fades into the fog";

    Race(1, 3);
    Draw("weather_noon_snow.png");
    EXPECT_GT(Weather::DebugParticles(), 500);
    EXPECT_GT(PrecipitationShare(), 0.01f) << "snowflakes show";
    ASSERT_TRUE(RoadWeather::patches.Get());
    EXPECT_EQ(RoadWeather::patches.Get()->Name(), "SnowOnRoad");
}

}  // namespace
