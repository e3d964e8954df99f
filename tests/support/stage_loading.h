// Loading a stage scene the way the game does, for the stage tests, pictures and benchmarks.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "world/stage_file.h"
#include "world/stages.h"

namespace stage_test {

// Loads "Stage_" + id additively and makes it the active scene; the scene, or none when it could not
// be loaded. StageFiles::Register must have run on the engine.
inline engine::Scene* Load(engine::Engine& e, std::string_view id, int maxFrames = 600) {
    std::string name = "Stage_" + std::string(id);
    if (!e.CanLoadScene(name)) return nullptr;
    engine::SceneOp op = e.LoadSceneAdditive(name);
    if (!e.RunUntil([&] { return op.Done(); }, maxFrames) || op.Failed()) return nullptr;
    engine::Scene* s = e.SceneByHandle(op.SceneHandle());
    e.SetActiveScene(s);
    return s;
}

inline void Unload(engine::Engine& e, engine::Scene* s) {
    engine::SceneOp op = e.UnloadScene(s);
    e.RunUntil([&] { return op.Done(); }, 60);
}

}  // namespace stage_test
