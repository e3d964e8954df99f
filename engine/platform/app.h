// The App loop: owns the engine, a back end (headless now; window and offscreen with the renderer),
// paces frames to the target frame rate and ends the run on request or after -quitafter.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/render_scale.h"

namespace engine {

struct AppOptions {
    bool headless = true;    // -headless: no window, no GL, no sound device
    bool offscreen = false;  // -offscreen: real GL into an offscreen surface
    bool gles = false;       // -gles: OpenGL ES 3.0, as on a phone (a phone build always)
    int width = 1280, height = 720;  // -res WxH
    float fastClock = 0;     // -fastclock DT
    float quitAfter = -1;    // -quitafter S, in engine real time
    std::string prefsPath;   // -prefs FILE; empty = the per-user data folder
    std::string logPath;     // -log FILE
    std::string shotPath;    // -shot FILE.png
    float shotAt = 0;        // -shotat S
    // Picture jobs (-shot, -smoke, -perf, -input, -introshot), -fixedscale and -scenescale draw the
    // scene at a fixed scale, so their pictures and measurements are the same on every machine.
    bool fixedScale = false;
    float sceneScale = 1;  // -scenescale S: that fixed scale instead (0.25 .. 1), for measuring its cost
    // Without a display (and without -input or -shot): sets up a scripted run that leaves its
    // pictures in the folder given; none, or false, and the run leaves three pictures of the menu.
    std::function<bool(Engine&, const std::string& dir)> noDisplayPlay;

    static AppOptions FromArgs();
};

// What the App needs of a platform back end.
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Feeds window, key and touch events into the engine; may ask the engine to quit.
    virtual void PumpEvents(Engine& engine) = 0;
    // Draws the frame, runs beforeSwap (pictures are read there) and shows it.
    virtual void Present(Engine& engine, const std::function<void()>& beforeSwap) = 0;
};

std::unique_ptr<Backend> MakeHeadlessBackend();

class App {
public:
    explicit App(AppOptions options);
    ~App();
    Engine& GetEngine() { return *engine_; }
    const AppOptions& Options() const { return options_; }
    // Runs init once, then frames until the engine is asked to quit; returns the exit code.
    int Run(const std::function<void(Engine&)>& init);

private:
    void TakePictures();
    void JudgeRenderScale(double workMs, float wall);

    struct Shot {
        std::string path;
        float at;
        bool done = false;
    };
    AppOptions options_;
    std::vector<Shot> shots_;
    bool quitAfterShots_ = false;
    bool playScripted_ = false;
    std::string playDir_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Backend> backend_;
    RenderScaleGovernor renderScale_;
};

}  // namespace engine
