// The diagnostics drivers: the project's test switches ("-race", "-drive", "-autopilot", "-smoke",
// "-input") wired into the game flow's hooks and the engine's frames. They sit above the whole game,
// and nothing in the game depends on them.
#pragma once

namespace engine {
class Engine;
}

struct Diagnostics {
    // Reads the command line and installs what it asks for; call before the game boots.
    static void Install(engine::Engine& e);
};
