// The scripted player ("-input FILE"): replays a script's timed actions as SDL events pushed into the
// engine's event queue, so they reach the game by the road a player's fingers and keys take.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diag/input_script.h"
#include "engine/ui/ui_find.h"

namespace engine {
class Engine;
}

class InputPlayer {
  public:
    // Exit codes, beside the smoke test's 1 to 3.
    static constexpr int ExitNotOnScreen = 4;  // a press or field names nothing on screen
    static constexpr int ExitUnreadable = 5;   // the script cannot be read, or events cannot be pushed

    // "-input FILE": reads the script, logs its bad lines and hooks a player into the engine's frames.
    // Quits with ExitUnreadable when the file cannot be read.
    static void InstallFromArgs(engine::Engine& e);
    // Hooks a player for this script into the engine's frames (after each frame's updates).
    static void Install(engine::Engine& e, InputScript script, std::string name);

    InputPlayer(engine::Engine& e, InputScript script, std::string name);
    // Runs what is due: the next step of an action under way, or the actions whose time has come.
    void Frame();
    bool Finished() const;

    // A point of the 1920 x 1080 design canvas (origin top left) on a screen of that size, as a canvas
    // scaled by the screen's height places it: window pixels, origin top left.
    static engine::Vec2 DesignToWindow(engine::Vec2 design, engine::Vec2 screen);

  private:
    void Start(const InputAction& a);
    void Tap(engine::Vec2 window);
    void Fail(const InputAction& a, const char* what);
    engine::Vec2 Screen() const;

    engine::Engine& e_;
    InputScript script_;
    std::string name_;
    size_t next_ = 0;
    bool stopped_ = false;
    // Actions that take several frames (a tap's release, a shortcut after a focus): one step a frame.
    std::vector<std::function<void()>> steps_;
    size_t step_ = 0;
    struct Release {
        double at;
        int scancode;
    };
    std::vector<Release> releases_;  // held keys and when they come up
    // A wait under way: the label it waits for and until when.
    std::string waitFor_;
    double waitUntil_ = -1;
    double waitFound_ = -1;  // when the label showed up
    static constexpr double kWaitSettle = 1;
    int waitLine_ = 0;
};
