#include "game/game_bootstrap.h"

#include "engine/core/engine.h"
#include "game/game_flow.h"
#include "game/game_settings.h"

void GameBootstrap::Init(engine::Engine& e) {
    GameSettings::Load();
    GameSettings::Apply();

    e.time.fixedDelta = 0.01f;
    e.physics.solverIterations = 12;
    e.physics.velocityIterations = 4;
    e.quality.neverSleep = true;

    // The camera component (far plane 2500 m, multi-sampling allowed), the audio listener and the chase
    // camera are added to this node by the renderer, the audio and the chase camera.
    engine::Node* cam = e.FindWithTag("MainCamera");
    if (!cam) {
        cam = e.CreateNode("Main Camera");
        cam->SetTag("MainCamera");
    }

    engine::Node* flow = e.CreateNode("GameFlow");
    flow->AddComponent<GameFlow>();
}
