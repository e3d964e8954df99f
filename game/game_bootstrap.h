// The start-up entry: settings, physics rate, the main camera and the game-flow object.
#pragma once

namespace engine {
class Engine;
}

struct GameBootstrap {
    static void Init(engine::Engine& e);
};
