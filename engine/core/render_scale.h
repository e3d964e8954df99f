// The automatic render scale: on a device that cannot hold the player's frame rate the 3D scene is
// drawn into a smaller target and scaled up (the HUD and menus stay sharp), as phones do. It is judged
// from the measured frame time a second at a time and moves slowly both ways, so it never flickers.
#pragma once

namespace engine {

class RenderScaleGovernor {
public:
    static constexpr float kFloor = 0.6f;     // below this the scene turns to mush on a phone's screen
    static constexpr float kStepDown = 0.1f;
    static constexpr float kStepUp = 0.05f;
    static constexpr double kWindow = 1.0;    // s of frames judged together
    static constexpr int kWindowsDown = 2;    // windows in a row over the budget before a step down
    static constexpr int kWindowsUp = 5;      // windows in a row with room to spare before a step up
    static constexpr double kOver = 1.1;      // a window's mean frame over 110 % of the budget is slow
    static constexpr double kRoom = 0.85;     // one step up must still fit in 85 % of it

    // One frame: its work in milliseconds (without the wait for the frame rate), its real seconds and
    // the frame rate the player asked for (none or below 1: 60). True when the scale changed.
    bool Feed(double workMs, double seconds, int targetFps);
    float Scale() const { return scale_; }
    // Back to full scale with nothing judged yet (a new race, or the feature turned off).
    void Reset();
    // Starts from a scale found before (the last run's, so a slow device does not spend its first
    // seconds stepping down again), held to the floor .. 1; anything else starts at full scale.
    void StartAt(float scale);

private:
    float scale_ = 1;
    double sumMs_ = 0, elapsed_ = 0;
    int frames_ = 0;
    int over_ = 0, room_ = 0;
    bool settle_ = false;  // the window after a change is not judged: it holds the change itself
};

}  // namespace engine
