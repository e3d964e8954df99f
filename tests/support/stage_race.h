// A race set up on a loaded stage the way the game starts one: the main camera with its chase view,
// a RaceManager with the player's car and computer cars on the grid, held by the countdown.
#pragma once

#include <memory>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "race/race_manager.h"
#include "vehicle/follow_camera.h"

namespace stage_test {

// The game's main camera: 2.5 km deep, with the chase camera on it. Persistent, like the game's.
inline engine::Node* MainCamera(engine::Engine& e) {
    engine::Node* cam = e.CreateNode("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>()->farClip = 2500;
    cam->AddComponent<FollowCamera>();
    e.MakePersistent(cam);
    return cam;
}

// Starts a race of `ai` computer cars on the active stage, laps long, its chase camera following the
// player's car. The race node belongs to the active scene and goes with it.
inline RaceManager* StartRace(engine::Engine& e, engine::Node* cam, int ai, int laps = 1) {
    auto cfg = std::make_shared<RaceConfig>();
    cfg->aiCount = ai;
    cfg->laps = laps;
    auto* race = e.CreateNode("Race")->AddComponent<RaceManager>();
    race->Begin(cfg, cam->GetComponent<FollowCamera>());
    return race;
}

}  // namespace stage_test
