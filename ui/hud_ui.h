// The race's head-up display: speed, place, lap and time, best lap, bonus, the centre message, hints
// and lap banners on one overlay canvas, driven by the race through RaceHud.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "common/race_hud.h"
#include "ui/touch_button.h"

namespace engine {
class Canvas;
class Image;
class Label;
class Node;
class RawImage;
class Texture;
}
class SteerZone;  // namespace engine

class HudUI : public engine::Component, public RaceHud {
  public:
    static constexpr float MapSize = 380;

    // Builds the whole HUD on a canvas of its own under an object "HUD"; made once per run.
    static HudUI* Create();
    std::weak_ptr<const char> LifeToken() const override { return engine::Component::LifeToken(); }

    // minutes:seconds with one decimal, as the race clock reads everywhere.
    static std::string FormatTime(float t);

    // A touch control whose look follows the control opacity and which shows only in its control mode.
    struct Control {
        engine::Image* image = nullptr;
        engine::Image* edge = nullptr;
        engine::Label* label = nullptr;
        engine::Color color;
        int onlyMode = -1;  // -1: every control mode
        engine::Vec2 basePos{0};  // its offset on a screen of 16:9 or wider
    };

    // GameSettings::ControlOpacity as a fraction.
    static float ControlAlpha();
    void ApplyControlVisibility();

    void SetVisible(bool visible);
    bool Visible() const;

    void SetSpeed(float kmh, float maxKmh) override;
    void SetTime(float seconds) override;
    void SetLap(int lap, int total) override;
    void SetPosition(int pos, int count) override;
    void SetBestLap(float seconds) override;
    void SetSubtitle(std::string_view text) override;
    void SetBonus(int points) override;
    void Flash(std::string_view text, float seconds) override;
    void Hint(std::string_view text, float seconds) override;
    void LapBanner(int lap, int total, std::string_view time) override;
    void SetBoost(bool on) override;
    void SetWeather(int weather) override;
    void Stunt(std::string_view text) override;
    void SetMirror(const std::shared_ptr<engine::RenderTexture>& texture, bool on) override;
    void SetupMinimap(const RoutePath& route) override;
    void UpdateMinimap(std::span<const engine::Vec3> positions, std::span<const engine::Color> colours,
                       int playerIndex) override;

    // A world point's place on the minimap, from the map's centre, in reference pixels.
    engine::Vec2 MapPoint(engine::Vec3 world) const;
    // Its pixel on the route texture.
    engine::Vec2 MapPixel(engine::Vec3 world) const;

    void Update() override;

    std::function<void()> onPause;
    // The gear button: the game flow pauses and opens the settings over the pause screen.
    std::function<void()> onSettings;

    // What the texts show now, for the race's tests and pictures.
    engine::Label* speedText = nullptr;
    engine::Image* speedBar = nullptr;
    engine::Label* positionText = nullptr;
    engine::Label* bestText = nullptr;
    engine::Label* coinsText = nullptr;
    engine::Label* subText = nullptr;
    engine::Image* subBand = nullptr;  // the band behind subText, which moves with it
    engine::Label* lapText = nullptr;
    engine::Label* timeText = nullptr;
    engine::Label* messageText = nullptr;
    engine::Label* hintText = nullptr;
    engine::Image* banner = nullptr;
    engine::Image* bannerEdge = nullptr;
    engine::Label* bannerTitle = nullptr;
    engine::Label* bannerSub = nullptr;
    engine::Canvas* canvas = nullptr;

    std::vector<Control> controls;
    SteerZone* steerZone = nullptr;
    engine::Image* wheel = nullptr;
    // The control of that kind (the steering zone has none), or none.
    const Control* ControlOf(TouchButton::Kind kind) const;
    float lastControlAlpha = -1;
    int lastControlMode = -1;
    bool lastShowControls = true;

    engine::RawImage* map = nullptr;
    std::shared_ptr<engine::Texture> mapTexture;
    engine::Vec2 mapMin{0, 0};
    float mapSpan = 1000;
    std::vector<engine::Image*> dots;

    engine::Image* weatherTint = nullptr;
    engine::Image* lightning = nullptr;
    engine::RawImage* boostGlow = nullptr;
    engine::RawImage* boostLines = nullptr;
    engine::Label* stuntText = nullptr;
    engine::Image* mirrorFrame = nullptr;
    engine::RawImage* mirror = nullptr;
    engine::Image* lapPlate = nullptr;

    float boostAmount = 0;
    bool boostWas = false;
    bool mirrorShown = false;
    int weatherKind = 0;
    double nextBolt = 0, boltStart = -10, thunderAt = -10;
    float stuntTimer = 0;
    float lastSpeed = 0;
    float msgTimer = 0, bannerTimer = 0, hintTimer = 0;

    // Where the lap plate stands on a canvas that wide (reference units), with the mirror on or off.
    static engine::Vec2 PlateSpot(float canvasWidth, bool mirror);
    // The touch controls' scale on a canvas that wide: narrower screens than 16:9 bring the pedals and
    // arrows in towards their corners, off the player's car.
    static float ControlScale(float canvasWidth);

  private:
    void Build();
    void PlaceForWidth();
    void FitSubBand();
    std::string subMeasured_;
    float placedWidth_ = -1;
    void AnimateWeather(double now);
    void BuildControls(engine::Node* root);
    std::string scratch_;  // reused for every text, so steady frames make no strings
};
