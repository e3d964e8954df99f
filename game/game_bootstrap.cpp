#include "game/game_bootstrap.h"

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "game/game_flow.h"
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

    engine::Node* flow = e.CreateNode("GameFlow");
    flow->AddComponent<GameFlow>();
}
