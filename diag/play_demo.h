// What "make play" shows on a machine without a display: a short game played by a script through
// the real menus (the ads question, the name, the main menu, a quick race the autopilot drives at
// the fast clock, the result, back to the menu), with a picture of each step.
#pragma once

#include <string>

namespace engine {
class Engine;
}

struct PlayDemo {
    // The script, its pictures written into dir as play_1_consent.png ... play_7_menu.png.
    static std::string Script(const std::string& dir);
    // Hooks the scripted player, the autopilot and the fast clock into this run.
    static bool Install(engine::Engine& e, const std::string& dir);
};
