// The smoke test's store picture jobs: "-storeshot" draws the menu screens and three races in every
// display language into 2160 x 1080 raw pictures, one folder per language; "-storeprobe" dumps race
// frames at fixed moments, to choose the moment the race pictures are taken at.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/lifetime.h"
#include "engine/core/routine.h"

namespace engine {
class Canvas;
class Camera;
class Engine;
class RenderTexture;
}  // namespace engine

class GameFlow;
class SmokeTest;

// A store picture: a menu screen, or a race on a stage at a time of day and weather.
struct StorePicture {
    std::string_view name;
    bool race = false;
    int stage = 0, tod = 0, weather = 0;
};

struct StoreShots {
    static constexpr int Width = 2160, Height = 1080;
    static constexpr int ProbeWidth = 1080, ProbeHeight = 540;
    // The folder of each language, in the language order of the phrase table.
    static constexpr std::array<std::string_view, 12> StoreLang{"tr", "en", "de", "es", "fr", "ru",
                                                                "it", "pt", "pl", "nl", "ko", "ja"};
    // Game seconds after the race is up at which the probe keeps a frame.
    static constexpr double ProbeMoments[] = {3.0, 4.5, 5.0, 5.5, 6.0, 6.6, 7.4, 8.5};
    // How long the race pictures are driven before time stops.
    static constexpr double RaceDrive = 6.6;

    using Picture = StorePicture;
    static constexpr std::array<Picture, 8> Pictures{{
        {"01_main"},
        {"02_league"},
        {"03_garage"},
        {"04_race"},
        {"05_free"},
        {"06_sand", true, 0, 2, 0},
        {"07_snow", true, 8, 0, 3},
        {"08_forest", true, 6, 1, 0},
    }};
    // The pictures a "-storeonly" list names, in the table's order (all of them without a list); a
    // name that is no picture is left out with a log line.
    static std::vector<Picture> Wanted(const std::optional<std::string>& only);

    static engine::Routine ShotJob(SmokeTest& smoke, GameFlow& flow);
    static engine::Routine ProbeJob(SmokeTest& smoke, GameFlow& flow);
};

// While it lives, the main camera and every screen canvas draw into one render texture instead of the
// screen; the destructor puts them back.
class StoreCapture {
  public:
    StoreCapture(engine::Engine& e, int width, int height);
    ~StoreCapture();
    StoreCapture(const StoreCapture&) = delete;
    StoreCapture& operator=(const StoreCapture&) = delete;

    // Re-points whatever camera is main now and any canvas made since (a race brings its HUD).
    void Attach();
    // The last frame drawn into the texture as raw RGB, written to path (its folder is made).
    bool Write(const std::string& path);

  private:
    void Detach();
    engine::Engine& e_;
    std::shared_ptr<engine::RenderTexture> rt_;
    engine::Weak<engine::Camera> camera_;
    std::vector<engine::Weak<engine::Canvas>> canvases_;
    std::vector<uint8_t> pixels_;
};
