// A full grid of twenty computer cars on the flat stage, seen from above its side during the
// countdown (race_grid_paints.png), to look at the opponents in the paints drawn for them; the check
// here is only that the grid is in view in many colours (tests/race checks who wears what).
#include <gtest/gtest.h>

#include <array>

#include "common/route_path.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "flat_game.h"
#include "render/contact_sheet.h"
#include "race/race_manager.h"
#include "tests/vehicle/paint_hue.h"
#include "vehicle/follow_camera.h"

namespace {

constexpr int W = 1280, H = 720;

TEST(GridPaintPicture, TwentyOpponentsShowManyPaints) {
    engine::Engine e;
    auto backend = BootFlatGame(e, W, H);
    ASSERT_TRUE(backend);
    RaceManager::DebugGridStep = 1;  // the whole grid in one view
    GameFlow* flow = GameFlow::Instance;
    flow->DebugStartRace(0, 1, 20, 2, 0, 1);
    ASSERT_TRUE(e.RunUntil([flow] { return flow->InRace() && !flow->busy; }, 600));
    RaceManager* race = flow->race.Get();
    ASSERT_TRUE(race && race->racers.size() == 21u);
    for (int i = 0; i < 10; ++i) e.Frame(0);
    ASSERT_EQ(race->state, RaceManager::State::Countdown);

    // Our own view of the grid, in place of the chase camera's.
    flow->follow.Get()->SetEnabled(false);
    RoutePath& route = *RoutePath::Instance;
    const int mid = RaceManager::StartIndex - 3 - 10;
    engine::Vec3 centre = route.Point(mid), t = route.Tangent(mid);
    engine::Vec3 right = glm::normalize(engine::Vec3(t.z, 0, -t.x));
    engine::Node& cam = engine::Camera::Main()->GetNode();
    cam.SetPosition(centre + right * 21.0f + engine::Vec3(0, 20, 0) - t * 3.0f);
    cam.LookAt(centre + engine::Vec3(0, 0.5f, 0));
    e.Frame(0);
    backend->Present(e, nullptr);
    std::vector<uint8_t> px;
    ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, px, false));
    engine::WritePng(contact_sheet::Dir() + "/race_grid_paints.png", W, H, 3, px);

    // Strongly coloured pixels by hue, in twelve bands: the paints spread over most of them.
    std::array<int, 12> bands{};
    for (size_t i = 0; i < px.size(); i += 3) {
        float h, s, v;
        paint_hue::ToHsv(px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f, h, s, v);
        if (s > 0.55f && v > 0.3f) ++bands[size_t(h * 12) % 12];
    }
    int shown = 0;
    for (int b : bands) shown += b > W * H / 2000;
    EXPECT_GE(shown, 4) << "the grid shows few colours";
    RaceManager::DebugGridStep = 3;
    engine::Args::Set(std::vector<std::string>{});
}

}  // namespace
