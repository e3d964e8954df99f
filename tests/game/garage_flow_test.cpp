// The garage through the game flow headless: opening the garage screen moves the showcase car onto
// the hall's turntable and the menu camera with it; going back to the main menu gives the stage its
// own light, fog and sun again, by day and at night, and the car its place beside the route.
#include <gtest/gtest.h>

#include "common/game_settings.h"
#include "common/route_path.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "progress/profile.h"
#include "ui/garage/garage_set.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/car_controller.h"
#include "world/time_of_day.h"

namespace {

class GarageFlow : public ::testing::Test {
  protected:
    engine::Engine e;
    GameFlow* flow = nullptr;

    void SetUp() override {
        engine::Log::SetConsole(false);
        engine::Args::Set(std::vector<std::string>{"-flat"});
        GameSettings::ResetFields();
        Profile::SetPlayerName("TEST");
        e.prefs.SetInt("howto.seen", 1);
        e.time.fastClock = 1.0f / 60;
        GameBootstrap::Init(e);
        flow = GameFlow::Instance;
        ASSERT_NE(flow, nullptr);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InMenu() && !flow->busy; }, 900));
    }
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }
    MenuUI& Menu() { return *flow->menu.Get(); }
};

TEST_F(GarageFlow, TheCarGoesOntoTheTurntableAndTheStageGetsItsLightBackByDayAndNight) {
    GarageSet* set = flow->garage.Get();
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->GetNode().ActiveSelf());
    auto& rs = e.Get<engine::RenderSettings>();
    for (int preset : {2, 3}) {
        SCOPED_TRACE("preset " + std::to_string(preset));
        TimeOfDay::At(preset).Apply(e);
        engine::Light* sun = rs.sun.Get();
        ASSERT_NE(sun, nullptr);
        const auto sky = rs.ambientSky, equator = rs.ambientEquator, ground = rs.ambientGround;
        const bool fog = rs.fog, adaptation = rs.adaptation;

        Menu().ShowGarage();
        e.Frame(1.0f / 60);
        EXPECT_TRUE(flow->inGarage);
        EXPECT_TRUE(set->GetNode().ActiveSelf());
        EXPECT_FALSE(sun->Enabled());
        CarController* car = flow->showcase.Get();
        ASSERT_NE(car, nullptr);
        const engine::Vec3 at = car->GetNode().Position();
        EXPECT_NEAR(at.x, 0, 1e-3f);
        EXPECT_NEAR(at.z, 0, 1e-3f);
        EXPECT_NEAR(at.y, GarageSet::Height, 3);
        const engine::Vec3 forward = car->GetNode().Forward();
        EXPECT_NEAR(forward.x, std::sin(glm::radians(215.0f)), 1e-3f);
        EXPECT_NEAR(forward.z, std::cos(glm::radians(215.0f)), 1e-3f);
        // The camera circles it inside the hall: 8.2 m out, 2.2 m above the car's middle.
        const engine::Vec3 cam = flow->cam.Get()->Position();
        EXPECT_NEAR(glm::length(engine::Vec2(cam.x - at.x, cam.z - at.z)), 8.2f, 0.01f);
        EXPECT_NEAR(cam.y - at.y, 3.2f, 0.01f);

        Menu().ShowMain();
        e.Frame(1.0f / 60);
        EXPECT_FALSE(set->GetNode().ActiveSelf());
        EXPECT_TRUE(sun->Enabled());
        EXPECT_EQ(rs.ambientSky, sky);
        EXPECT_EQ(rs.ambientEquator, equator);
        EXPECT_EQ(rs.ambientGround, ground);
        EXPECT_EQ(rs.fog, fog);
        EXPECT_EQ(rs.adaptation, adaptation);
        ASSERT_NE(flow->showcase.Get(), nullptr);
        EXPECT_LT(flow->showcase.Get()->GetNode().Position().y, 100) << "back beside the route";
    }
}

}  // namespace
