// Every generated stage from the chase camera on the grid, ten cars lined up for the start, tiled into
// one contact sheet (stage_grid_contact_sheet.png; see contact_sheet.h for where it goes). Before the
// lights go green every car stands level on all four wheels in its slot on the road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/render_system.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "render/contact_sheet.h"
#include "support/stage_loading.h"
#include "support/stage_race.h"
#include "vehicle/car_controller.h"
#include "world/stage_file.h"
#include "world/stages.h"
#include "world/time_of_day.h"

namespace {

constexpr int TileW = 480, TileH = 270, Columns = 5, ComputerCars = 9;

TEST(StageGridPictures, TenCarsStandLevelOnTheGridOfEveryStage) {
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, TileW, TileH, false);
    ASSERT_TRUE(backend) << "no offscreen GL here";
    StageFiles::Register(e);
    e.time.fastClock = 1.0f / 60;
    engine::Node* cam = stage_test::MainCamera(e);
    GameSettings::ResetFields();
    GameSettings::Quality = 2;

    std::vector<std::vector<uint8_t>> tiles;
    for (const StageDef& def : Stages::All) {
        engine::Scene* s = stage_test::Load(e, def.id);
        ASSERT_NE(s, nullptr) << def.id << ": the generated stage does not load";
        GameSettings::Apply(TimeOfDay::NightNow);
        RaceManager* race = stage_test::StartRace(e, cam, ComputerCars);
        ASSERT_EQ(race->racers.size(), size_t(ComputerCars + 1)) << def.id;
        // A second of the countdown: the cars settle on their springs, the camera swings in behind.
        for (int i = 0; i < 60; ++i) e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        tiles.emplace_back();
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, tiles.back(), false));
        if (const char* d = std::getenv("KARVELO_TEST_PICTURES"))
            engine::WritePng(std::string(d) + "/grid_" + std::string(def.id) + ".png", TileW, TileH, 3,
                             tiles.back());

        const RoutePath& route = *RoutePath::Instance;
        for (const RaceManager::Racer& r : race->racers) {
            const CarController* car = r.car.Get();
            ASSERT_NE(car, nullptr);
            engine::Vec3 p = car->GetNode().Position();
            EXPECT_EQ(car->GroundedNow(), 4) << def.id << ": " << r.name << " is not on all four wheels";
            EXPECT_GT(car->GetNode().Up().y, 0.97f) << def.id << ": " << r.name << " stands tilted";
            int near = route.NearestGlobal(p);
            engine::Vec3 d = p - route.Point(near);
            EXPECT_LT(std::hypot(d.x, d.z), route.wallOffset) << def.id << ": " << r.name << " is off the road";
            EXPECT_LT(std::abs(d.y), 2.0f) << def.id << ": " << r.name << " floats or sank";
        }
        stage_test::Unload(e, s);
    }
    EXPECT_TRUE(contact_sheet::Write("stage_grid_contact_sheet.png", tiles, TileW, TileH, Columns));
}

}  // namespace
