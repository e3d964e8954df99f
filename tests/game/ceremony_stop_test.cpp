// Leaving for the menu while a race end's parade, its podium ceremony or the season-end ceremony is
// under way, headless on the flat ring with the real ceremony: it ends there, nothing it built stays,
// and nothing it was to lead to (the result screen, the championship screen) comes later.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/game_settings.h"
#include "common/race_records.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "ui/menu/menu_ui.h"
#include "ui/podium/podium.h"

namespace {

class CeremonyStop : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Args::Set({"-flat", "-noads"});
        GameSettings::ResetFields();
        e.time.fastClock = 1.0f / 30;
        // A named player past the how-to: the menu opens on the main screen.
        Profile::SetPlayerName("PILOT");
        e.prefs.SetInt("howto.seen", 1);
        GameBootstrap::Init(e);
        flow = GameFlow::Instance;
        ASSERT_NE(flow, nullptr);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InMenu() && !flow->busy; }, 600));
        Frames(2);
    }
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }

    void Frames(double seconds) {
        for (int i = 0; i < int(seconds * 30); ++i) e.Frame(0);
    }
    size_t Ceremonies() {
        std::vector<Podium*> all;
        e.FindComponents(all, true);
        return all.size();
    }
    bool CeremonyBuilt() {
        std::vector<Podium*> all;
        e.FindComponents(all, true);
        return !all.empty() && all[0]->built;
    }
    float NearClip() {
        engine::Node* n = flow->cam.Get();
        engine::Camera* c = n ? n->GetComponent<engine::Camera>() : nullptr;
        return c ? c->nearClip : -1;
    }
    // A race on the ring that nobody drives, handed a finished result as the race loop would.
    void FinishedRace() {
        auto c = std::make_shared<RaceConfig>();
        c->laps = 1;
        c->aiCount = 3;
        flow->StartFree(c);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 900));
        auto r = std::make_shared<RaceResult>();
        r->position = 2;
        r->count = 4;
        r->driverPlaces[0] = 1;
        r->driverPlaces[1] = 2;  // the player's number in a four-car race
        r->driverPlaces[2] = 3;
        r->driverPlaces[3] = 4;
        flow->OnFinished(r);
    }

    engine::Engine e;
    GameFlow* flow = nullptr;
};

TEST_F(CeremonyStop, TheMenuEndsTheCeremonyAndWhatWasToFollowIt) {
    enum class When { Parade, RaceCeremony, SeasonCeremony };
    for (When when : {When::Parade, When::RaceCeremony, When::SeasonCeremony}) {
        SCOPED_TRACE(int(when));
        const size_t menuComponents = e.ComponentCount();
        const float near = NearClip();
        if (when == When::SeasonCeremony) {
            flow->OnPodium();
        } else {
            ASSERT_NO_FATAL_FAILURE(FinishedRace());
        }
        if (when == When::Parade) {
            Frames(2);  // the cars parade on for 5 s before the ceremony
            EXPECT_EQ(Ceremonies(), 0u);
        } else {
            ASSERT_TRUE(e.RunUntil([this] { return CeremonyBuilt(); }, 900));
            Frames(3);
            EXPECT_TRUE(flow->ceremony);
        }
        ASSERT_TRUE(flow->ceremonyRun.Running());

        flow->ToMenu();
        ASSERT_TRUE(e.RunUntil([this] { return flow->InMenu() && !flow->busy; }, 900));
        // Longer than the parade and the whole ceremony would have taken.
        Frames(30);
        EXPECT_TRUE(flow->InMenu());
        EXPECT_EQ(Ceremonies(), 0u);
        EXPECT_FALSE(flow->ceremony) << "the menu camera moves again";
        EXPECT_FALSE(flow->ceremonyRun.Running());
        EXPECT_TRUE(flow->hiddenPickups.empty());
        EXPECT_EQ(flow->race.Get(), nullptr);
        ASSERT_NE(flow->menu.Get(), nullptr);
        EXPECT_EQ(flow->menu.Get()->ShownName(), "main") << "no result or championship screen later";
        EXPECT_FLOAT_EQ(NearClip(), near);
        ASSERT_NE(flow->showcase.Get(), nullptr);
        EXPECT_TRUE(flow->showcase.Get()->GetNode().ActiveInHierarchy());
        EXPECT_EQ(e.ComponentCount(), menuComponents) << "everything the race and the ceremony made is gone";
    }
}

}  // namespace
