#include "game/game_bootstrap.h"

#include "ads/ads.h"
#include "ads/none_provider.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "game/game_flow.h"
#include "ui/house_ads.h"
#include "ui/intro/intro_ui.h"
#include "ui/podium/podium.h"
#include "common/game_settings.h"
#include "vehicle/follow_camera.h"
#include "world/stage_file.h"
#include "world/time_of_day.h"

void GameBootstrap::Init(engine::Engine& e) {
    GameSettings::Load();
    GameSettings::Apply(TimeOfDay::NightNow);

    e.time.fixedDelta = 0.01f;
    e.physics.solverIterations = 12;
    e.physics.velocityIterations = 4;
    e.quality.neverSleep = true;
    StageFiles::Register(e);

    // The audio listener and the chase camera join this node when they exist.
    engine::Node* cam = e.FindWithTag("MainCamera");
    if (!cam) {
        cam = e.CreateNode("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
    }
    if (auto* c = cam->GetComponent<engine::Camera>()) {
        c->farClip = 2500;
        c->allowMsaa = true;
    }
    if (!cam->GetComponent<FollowCamera>()) cam->AddComponent<FollowCamera>();  // the chase camera

    // The ads platform: the game's own house ads on this desktop build, none with "-noads".
    Ads::Reset();
    if (engine::Args::Has("-noads"))
        Ads::SetProvider(std::make_shared<NoAdsProvider>());
    else
        Ads::SetProvider(std::make_shared<HouseAds>());
    // The question waits for the menu, and for the intro over it to be gone.
    HouseAds::MayAsk = [] {
        return (!GameFlow::Instance || GameFlow::Instance->InMenu()) && !IntroUI::Showing;
    };

    // The race end plays the ceremony through this seam; the game flow sits above the UI.
    GameFlow::PlayPodium = [](engine::Vec3 center, engine::Vec3 across, std::vector<int> top, std::string head,
                              std::function<void()> done) {
        Podium::Play(center, across, std::move(top), std::move(head), std::move(done));
    };
    GameFlow::StopPodium = [] {
        std::vector<Podium*> running;
        engine::Engine::Current().FindComponents(running, true);
        for (Podium* p : running) p->Stop();
    };

    engine::Node* flow = e.CreateNode("GameFlow");
    flow->AddComponent<GameFlow>();
}
