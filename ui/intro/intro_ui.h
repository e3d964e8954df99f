// The start-up intro: a title card drawn over the first stage load on a canvas of its own above
// everything (a desert at dusk, the car racing in and landing, the three title words, the load's
// percentage), gone once the game is ready and the player has seen enough or tapped. The menu music
// waits for it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"
#include "engine/core/random.h"

namespace engine {
class Camera;
class Canvas;
class GroupAlpha;
class Image;
class Label;
class Node;
class RawImage;
class RenderTexture;
class Texture;
class UiRect;
struct Sprite;
}  // namespace engine

class IntroUI : public engine::Component {
  public:
    static constexpr float Total = 6.0f;       // shortest run before it leaves by itself
    static constexpr float Impact = 1.55f;     // the car lands; the title starts
    static constexpr float FadeOut = 0.7f;     // the closing fade
    static constexpr float BarWidth = 1100;    // the loading bar's full width, canvas units
    static constexpr float WordDelay = 0.42f;  // between the title words
    static constexpr float WordSlide = 0.5f;   // one word's slide in
    static constexpr float TapAfter = 0.8f;    // a tap before this is ignored (it is the launch's tap)
    static constexpr int ShotWidth = 1280, ShotHeight = 720;

    static constexpr std::array<const char*, 3> WordText{"KARVELO", "TUNDA", "ZORMEK"};
    static constexpr std::array<float, 3> WordX{-490, 20, 500};
    static constexpr std::array<float, 7> ShotTimes{0.6f, 1.0f, 1.4f, 1.7f, 2.2f, 3.0f, 4.5f};
    static inline bool Showing = false;  // true while the intro exists

    // What the intro needs of the game, set by the game flow (which sits above the UI) and cleared
    // when it goes. Missing: the game counts as ready, in the menu, and loaded.
    static inline std::function<bool()> gameReady;   // in the menu or in a race
    static inline std::function<bool()> gameInMenu;  // the menu is up (the music may start)
    static inline std::function<float()> gameLoad;   // the first load's progress, 0..1
    // An unattended driver that needs the menu at once (the scripted player, "-race", "-perf",
    // "-drive", the LAN switches) sets this; the intro then stays away.
    static inline bool Suppressed = false;

    // At start-up: makes the "Intro" object unless "-smoke" is given, a driver suppressed it, or the
    // run has no display and no "-introshot". Returns it, or none.
    static IntroUI* Play();
    // Whether Play would show the intro in this run.
    static bool Wanted(bool hasDisplay);

    static float Smooth(float x);
    // A blank after every character below U+2E80 (CJK gets none), the last one trimmed.
    static std::string Spaced(std::string_view s);
    // Even-odd test of a point against a closed polygon (how the car is painted).
    static bool Inside(const std::vector<engine::Vec2>& poly, float x, float y);
    // "%" and the progress in whole percent, halves to even: the loading bar's caption.
    static std::string PercentText(float p);

    float t = 0;         // running time, s
    float leaving = -1;  // -1 until the exit starts, then seconds since
    float shown = 0;     // the progress the bar shows, 0..1
    float grainTimer = 0;
    float puffTimer = 0;
    float spin = 0;  // the wheels' angle, degrees

    engine::Canvas* GetCanvas() const { return canvas_.Get(); }

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    struct Piece {
        engine::UiRect* rect = nullptr;
        engine::Image* img = nullptr;
        engine::Vec2 base{0, 0};
        float alpha = 1;
    };
    struct Particle {
        engine::UiRect* rect = nullptr;
        engine::Image* img = nullptr;
        engine::Vec2 pos{0, 0}, vel{0, 0};
        float age = -1;  // below 0: unused
        float size = 0;
        float alpha = 0;
    };

    void Build();
    // The picture at time t; dt moves what drifts (streaks, dust) on.
    void DrawFrame(float dt);
    bool AnyPress() const;
    void StartLeaving();
    void SpawnPuff(engine::Vec2 at, float strength);
    void SpawnGrain(engine::Vec2 at, float side);
    void TakeShots();
    void HideWorld(bool hide);

    engine::Weak<engine::Node> canvasNode_;
    engine::Weak<engine::Canvas> canvas_;
    // The painted textures and their sprites: owned here, so they go with the intro.
    std::shared_ptr<engine::Texture> desertTex_, carTex_, tyreTex_, vignetteTex_, glowTex_;
    std::shared_ptr<engine::Sprite> carSprite_, tyreSprite_, glowSprite_;
    std::shared_ptr<engine::RenderTexture> shotTarget_;
    size_t nextShot_ = 0;
    std::string shotDir_;
    bool endedByFade_ = false;
    bool worldHidden_ = false;
    engine::Weak<engine::Camera> hiddenCamera_;
    engine::Rng rng_{5};  // the dust's own, so every run throws the same

    // The pieces, back to front.
    engine::GroupAlpha* allGroup = nullptr;
    engine::UiRect* all = nullptr;
    engine::UiRect* world = nullptr;
    engine::RawImage* bgRaw = nullptr;
    engine::UiRect* bg = nullptr;
    engine::Image* grade = nullptr;
    std::vector<Piece> dashes;  // ripples on the sand
    std::vector<Piece> trails;
    engine::UiRect* car = nullptr;
    engine::Image* beam = nullptr;
    std::vector<engine::UiRect*> wheelRt;
    std::vector<Piece> lines;  // speed streaks
    std::vector<float> lineSeed;
    std::vector<Piece> motes;
    std::vector<float> moteSeed;
    std::vector<Particle> puffs;
    std::vector<Particle> grains;
    std::vector<engine::UiRect*> words;
    std::vector<engine::GroupAlpha*> wordGroups;
    engine::UiRect* glint = nullptr;
    engine::Image* glintImg = nullptr;
    engine::Label* sub = nullptr;
    engine::UiRect* rule = nullptr;
    engine::Image* ruleImg = nullptr;
    engine::UiRect* barFill = nullptr;
    engine::UiRect* barHead = nullptr;
    engine::Label* percent = nullptr;
    engine::Label* hint = nullptr;
    engine::GroupAlpha* subGroup = nullptr;
    engine::GroupAlpha* hintGroup = nullptr;
    engine::Image* vignette = nullptr;
    engine::UiRect* barTop = nullptr;
    engine::UiRect* barBottom = nullptr;
    engine::Image* flash = nullptr;
    engine::Image* blackImg = nullptr;
    int shownPercent_ = -1;
    bool hintReady_ = false;
    std::string loadingHint_, tapHint_;
};
