// The race HUD: built in code on one overlay canvas, the texts rewritten in place each call so a
// steady race makes no strings, and timers run on the real clock so messages still fade in a pause.
#include "ui/hud_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "race/race_manager.h"
#include "common/route_path.h"
#include "common/game_settings.h"
#include "common/race_time.h"
#include "ui/ui_sound.h"
#include "ui/ui_kit.h"
#include "vehicle/rear_mirror.h"
#include "ui/steer_zone.h"

using engine::Color;
using engine::FontStyle;
using engine::TextAlign;
using engine::Vec2;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kLastLap{1, 0.32f, 0.25f, 1};
// Life of the lap banner in seconds. Update measures the opening growth from this value, so
// LapBanner must start the timer at exactly this.
constexpr float kBannerSeconds = 2.4f;
// The banner's resting opacity; the fade in Update is a fraction of it.
constexpr float kBannerAlpha = 0.82f;

// Top-left texts read from their left edge; every other one is centred on its anchor.
TextAlign AlignFor(Vec2 anchor) {
    return anchor.x == 0 && anchor.y == 1 ? TextAlign::UpperLeft : TextAlign::MiddleCenter;
}

engine::Label* Text(engine::Node* parent, const char* name, std::string_view text, int size, FontStyle style,
                    Color c, Vec2 anchor, Vec2 pos, Vec2 rect) {
    return UiKit::Txt(parent, name, text, size, AlignFor(anchor), c, anchor, pos, rect, style);
}

// A one-line label that may shrink to minSize when its text (a translation, mostly) is longer than
// its box; the box must stand a line at full size, or best fit shrinks it for height.
engine::Label* Shrinks(engine::Label* l, int minSize) {
    // The present font size becomes the upper limit, so the label has to have its full size before
    // this call. The lower limit is capped by it, which keeps the range valid when minSize is
    // larger than the font.
    l->bestFit = true;
    l->maxSize = l->fontSize;
    l->minSize = std::min(minSize, l->fontSize);
    return l;
}

// Counts a timer down; true on the frame it runs out.
bool RunOut(float& timer, float dt) {
    // A timer at 0 or below is idle and reports nothing. With 0.01 s left and a frame of 0.016 s
    // it is set to 0 and returns true; the next frame returns false, so callers clear their text
    // once.
    if (timer <= 0) return false;
    timer -= dt;
    if (timer > 0) return false;
    timer = 0;
    return true;
}

// Builds a white square whose shape lies in its alpha alone, so the colour of the image that shows
// it supplies the tint. Results outside 0..1 are clamped here, and the alpha functions rely on
// that.
std::shared_ptr<engine::Texture> AlphaTexture(const char* name, int side, float (*alpha)(int, int)) {
    auto tex = std::make_shared<engine::Texture>(side, side, false, true);
    tex->name = name;
    tex->wrap = engine::WrapMode::Clamp;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) tex->SetPixel(x, y, {1, 1, 1, std::clamp(alpha(x, y), 0.0f, 1.0f)});
    tex->Apply();
    return tex;
}

// Smoothstep for r in 0..1: it leaves 0 and reaches 1 with no slope, and 0.5 gives 0.5. Callers
// cap r at 1, since beyond that the curve turns down again.
float Smooth(float r) { return 3 * r * r - 2 * r * r * r; }

// The 64 is half the 128 pixel side Build asks for, so the two change together. Alpha is 0.3 *
// 0.85 = 0.255 in the middle and 1.25 * 0.85 = 1.06 at the rim, which AlphaTexture clamps to 1.
float VignetteAlpha(int x, int y) {
    const float u = (float(x) - 64) / 64, v = (float(y) - 64) / 64;
    const float s = Smooth(std::min(1.0f, std::sqrt(u * u + v * v)));
    return (0.3f + 0.95f * s) * 0.85f;
}

// Rays from the centre of a 256 pixel square. The full turn is cut into 90 wedges of 4 degrees; b
// is the place around the circle in wedges and k the wedge's number.
float SpeedLinesAlpha(int x, int y) {
    const float u = (float(x) - 128) / 128, v = (float(y) - 128) / 128;
    const float b = (std::atan2(v, u) + std::numbers::pi_v<float>) / (2 * std::numbers::pi_v<float>) * 90;
    const float k = std::floor(b);
    // The fraction of a large sine serves as a repeatable random number. It depends on k alone, so
    // a whole wedge is drawn or left out together, and the pattern comes out the same on each
    // call.
    const float h = std::sin(12.9898f * k) * 43758.547f;
    if (std::clamp(h - std::floor(h), 0.0f, 1.0f) <= 0.38f) return 0;
    // The streak is full in the middle of its wedge and fades to 0 at both sides, so neighbours do
    // not merge. A quarter of the way across it is 0.5 to the power 1.8, about 0.29.
    const float profile = std::pow(1 - 2 * std::fabs((b - k) - 0.5f), 1.8f);
    const float s = Smooth(std::min(1.0f, std::sqrt(u * u + v * v)));
    // The first factor falls outwards while the second rises, so the streaks are strongest about
    // midway: 0.014 at the centre, 0.024 where s is 0.5 and 0.01 at the rim, before the profile.
    return (1 - (0.86f + 0.12f * s)) * (0.1f + 0.4f * s) * profile;
}

std::mt19937& Rng() {
    // Seeded on first use and shared by the lightning and thunder timings. The generator has no
    // lock of its own, so it belongs to one thread.
    static std::mt19937 rng(std::random_device{}());
    return rng;
}

float Between(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(Rng()); }

}  // namespace

std::string HudUI::FormatTime(float t) { return FormatRaceTime(t); }

HudUI* HudUI::Create() {
    engine::Canvas* canvas = UiKit::NewCanvas("HUD", 10);
    canvas->GetEngine().MakePersistent(&canvas->GetNode());  // one HUD for the whole run, across stage loads
    HudUI* hud = canvas->GetNode().AddComponent<HudUI>();
    // Build reads canvas, so it is set first; ApplyControlVisibility walks the controls Build
    // makes, so it comes last.
    hud->canvas = canvas;
    hud->Build();
    hud->ApplyControlVisibility();
    return hud;
}

// Creation order is drawing order. The full-screen effects come first, then the readouts, the
// touch controls, and last the mirror and the stunt and hint texts. A new element belongs at the
// place that matches its layer.
void HudUI::Build() {
    engine::Node* root = &canvas->GetNode();
    const Vec2 tl{0, 1};
    const Vec2 topCentre{0.5f, 1};
    const Vec2 centre{0.5f, 0.5f};

    // Beneath every other element, so a bolt lights the scene and never hides the readouts.
    lightning = UiKit::Img(root, "Lightning", centre, {0, 0}, {0, 0}, {0.92f, 0.95f, 1, 0});
    engine::UiRect::Of(&lightning->GetNode())->StretchToParent();
    weatherTint = UiKit::Img(root, "WeatherTint", centre, {0, 0}, {0, 0}, {1, 1, 1, 0});
    engine::UiRect::Of(&weatherTint->GetNode())->StretchToParent();
    weatherTint->GetNode().SetActive(false);
    engine::UiRect* glowRect = UiKit::Fill(root, "BoostGlow");
    boostGlow = glowRect->GetNode().AddComponent<engine::RawImage>();
    boostGlow->texture = AlphaTexture("Vignette", 128, VignetteAlpha);
    boostGlow->color = {0.2f, 1, 0.55f, 0};
    // Covers the whole screen, so it must not take the presses meant for the controls.
    boostGlow->raycastTarget = false;
    // Large enough that its edges stay off screen while SetBoost turns and pulses it. At the
    // smallest scale, 0.94, half the side is 1363, and a 1920 x 1080 canvas measures about 1101
    // from centre to corner.
    engine::UiRect* linesRect = UiKit::Rect(root, "BoostLines", centre, {0, 0}, {2900, 2900});
    boostLines = linesRect->GetNode().AddComponent<engine::RawImage>();
    boostLines->texture = AlphaTexture("SpeedLines", 256, SpeedLinesAlpha);
    boostLines->color = {1, 1, 1, 0};
    boostLines->raycastTarget = false;

    // A dark plate behind the speed and the place: orange digits on sand or red earth need it.
    engine::Image* speedPlate = UiKit::Img(root, "SpeedPlate", tl, {30, -18}, {410, 344},
                                           {0.04f, 0.05f, 0.08f, 0.42f}, UiKit::Rounded());
    speedPlate->type = engine::ImageType::Sliced;
    // Placed as on the screen's corner: the plate's own corner stands at (30, -18).
    engine::Node* sp = &speedPlate->GetNode();
    // Added to positions written for the screen's corner, it makes them relative to the plate: the
    // speed's (50, -30) becomes (20, -12).
    const Vec2 in{-30, 18};
    speedText = Text(sp, "Speed", "0", 100, FontStyle::BoldItalic, kWhite, tl, Vec2(50, -30) + in, {360, 110});
    Text(sp, "Unit", "km/h", 34, FontStyle::Bold, {1, 1, 1, 0.8f}, tl, Vec2(54, -135) + in, {200, 40});
    engine::Image* speedBg = UiKit::Img(sp, "SpeedBg", tl, Vec2(54, -185) + in, {360, 12}, {0, 0, 0, 0.45f});
    speedBar = UiKit::Img(&speedBg->GetNode(), "SpeedBar", {0, 0.5f}, {0, 0}, {360, 12}, UiKit::Accent);
    // The bar keeps its full width; SetSpeed changes the filled share, growing from the left.
    speedBar->type = engine::ImageType::Filled;
    speedBar->fillOrigin = engine::FillOrigin::Left;
    speedBar->fillAmount = 0;
    positionText = Text(sp, "Position", "1/1", 64, FontStyle::BoldItalic, UiKit::Accent, tl, Vec2(54, -250) + in,
                        {300, 80});
    // The caption and the lines under it sit a little lower than the number's box would put them, so
    // the italic digits' feet never touch the caption.
    Text(sp, "PosLabel", "SIRA", 28, FontStyle::Bold, {1, 1, 1, 0.8f}, tl, Vec2(54, -324) + in, {200, 36});
    bestText = Shrinks(Text(root, "Best", "", 30, FontStyle::Bold, UiKit::Cyan, tl, {54, -372}, {560, 44}), 24);
    coinsText =
        Text(root, "Coins", "", 30, FontStyle::BoldItalic, {1, 0.82f, 0.2f, 1}, tl, {54, -412}, {400, 40});
    // The stage's name on a dark band of its own width: at the start it stands over the start gate's
    // chequered banner, where bare text cannot be read.
    subBand = UiKit::Img(root, "SubBand", topCentre, {0, -96}, {300, 40}, {0.04f, 0.05f, 0.08f, 0.6f},
                         UiKit::Rounded());
    subBand->type = engine::ImageType::Sliced;
    // Hidden until FitSubBand finds a text to stand on it.
    subBand->GetNode().SetActive(false);
    subText = Text(&subBand->GetNode(), "Sub", "", 28, FontStyle::BoldItalic, UiKit::Cyan, centre, {0, 0},
                   {700, 36});

    // A first placing. Without the mirror PlateSpot ignores the width, and PlaceForWidth moves the
    // plate once the real canvas width is known.
    engine::Image* plate = lapPlate = UiKit::Img(root, "LapPlate", topCentre, PlateSpot(1920, false), {300, 160},
                                      {0.04f, 0.05f, 0.08f, 0.78f}, UiKit::Rounded());
    plate->type = engine::ImageType::Sliced;
    engine::Node* p = &plate->GetNode();
    UiKit::Img(p, "Edge", topCentre, {0, 0}, {300, 5}, UiKit::Accent);
    Text(p, "LapLabel", "TUR", 24, FontStyle::Bold, UiKit::Accent, topCentre, {0, -12}, {200, 30});
    lapText = Text(p, "Lap", "1/2", 68, FontStyle::Bold, {1, 0.62f, 0.2f, 1}, topCentre, {0, -38}, {280, 76});
    timeText =
        Text(p, "Time", "00:00.0", 36, FontStyle::Bold, {1, 1, 1, 0.85f}, topCentre, {0, -112}, {280, 44});

    messageText =
        Shrinks(Text(root, "Message", "", 150, FontStyle::BoldItalic, kWhite, centre, {0, 120}, {1400, 260}), 110);

    banner = UiKit::Img(root, "LapBanner", centre, {0, 150}, {620, 200}, {0.04f, 0.05f, 0.08f, kBannerAlpha},
                        UiKit::Rounded());
    banner->type = engine::ImageType::Sliced;
    engine::Node* b = &banner->GetNode();
    bannerEdge = UiKit::Img(b, "Edge", topCentre, {0, 0}, {620, 6}, UiKit::Accent);
    bannerTitle = Shrinks(Text(b, "Title", "", 84, FontStyle::Bold, UiKit::Accent, topCentre, {0, -16}, {580, 118}), 52);
    bannerSub = Shrinks(Text(b, "Sub", "", 44, FontStyle::Bold, kWhite, topCentre, {0, -123}, {580, 62}), 32);
    b->SetActive(false);

    // PlateSpot reckons with this frame as MapSize + 8 units wide and 40 from the right and top
    // edges, so a change of size or offset here has to be made there too.
    engine::Image* mapBg = UiKit::Img(root, "MapBg", {1, 1}, {-40, -40}, {388, 388}, {0, 0, 0, 0.55f});
    engine::UiRect* mapRect = UiKit::Rect(&mapBg->GetNode(), "Map", centre, {0, 0}, {MapSize, MapSize});
    map = mapRect->GetNode().AddComponent<engine::RawImage>();
    map->raycastTarget = false;
    map->color = {1, 1, 1, 0};  // nothing to show until a race gives it a route

    BuildControls(root);

    mirrorFrame = UiKit::Img(root, "MirrorFrame", topCentre, {0, -92}, {520, 166}, {0, 0, 0, 0.75f}, UiKit::Rounded());
    mirrorFrame->type = engine::ImageType::Sliced;
    // Clips the square-cornered mirror picture to the rounded frame.
    mirrorFrame->GetNode().AddComponent<engine::Mask>();
    engine::UiRect* mirrorRect = UiKit::Rect(&mirrorFrame->GetNode(), "Mirror", centre, {0, 0}, {520, 166});
    mirror = mirrorRect->GetNode().AddComponent<engine::RawImage>();
    mirror->uvRect = {Vec2(1, 0), Vec2(0, 1)};  // a mirror shows the road behind flipped left to right
    mirror->raycastTarget = false;
    mirrorFrame->GetNode().SetActive(false);

    stuntText =
        Shrinks(Text(root, "Stunt", "", 72, FontStyle::BoldItalic, UiKit::Accent, centre, {0, 300}, {1500, 120}), 56);

    hintText = Text(root, "Hint", "", 46, FontStyle::Bold, kWhite, {0.5f, 0}, {0, 420}, {1500, 130});
}

// Makes two groups. The small buttons at the top are not entered in controls, so the opacity, mode
// and width rules pass them by; the steering zone and the large buttons are entered and follow
// those rules.
void HudUI::BuildControls(engine::Node* root) {
    using Kind = TouchButton::Kind;
    const Color smallColour{0.05f, 0.06f, 0.08f, 0.7f};
    struct Small {
        const char* name;
        Kind kind;
        float x;
        const std::shared_ptr<engine::Sprite>* icon;
        const char* label;
    };
    // The offsets are 92 apart, which leaves 16 between buttons 76 wide. An entry has either an
    // icon or a label, and the loop draws whichever is there.
    const Small smalls[] = {{"Pause", Kind::Pause, -46, &UiKit::IconPause(), nullptr},
                            {"Reset", Kind::Reset, 46, &UiKit::IconReset(), nullptr},
                            {"Camera", Kind::Camera, -138, nullptr, "KAM"},
                            {"Lights", Kind::Lights, 138, nullptr, "FAR"},
                            {"Settings", Kind::Menu, -230, &UiKit::IconGear(), nullptr}};
    for (const Small& sm : smalls) {
        engine::Image* img =
            UiKit::Img(root, sm.name, {0.5f, 1}, {sm.x, -12}, {76, 76}, smallColour, UiKit::Circle(), true);
        auto* button = img->GetNode().AddComponent<TouchButton>();
        button->kind = sm.kind;
        // Now, not at its first frame: hiding the HUD before then would paint the button its default white.
        button->RefreshBaseColor();
        if (sm.kind == Kind::Pause)
            button->onPressed = [this] {
                // Looked up at the press, so the owner may set onPause after Create has returned.
                if (onPause) onPause();
            };
        if (sm.kind == Kind::Menu)
            button->onPressed = [this] {
                if (onSettings) onSettings();
            };
        if (sm.icon)
            UiKit::Img(&img->GetNode(), "Icon", {0.5f, 0.5f}, {0, 0}, {46, 46}, {1, 1, 1, 0.92f}, *sm.icon);
        else
            Shrinks(Text(&img->GetNode(), "Label", sm.label, 24, FontStyle::Bold, kWhite, {0.5f, 0.5f}, {0, 0}, {70, 76}), 15);
    }

    // The steering zone lies beneath the buttons so the arrows and look-back take their own presses.
    const Color zoneColour{1, 1, 1, 0.08f};
    engine::Image* zone = UiKit::Img(root, "SteerZone", {0, 0}, {0, 0}, {980, 760}, zoneColour, nullptr, true);
    wheel = UiKit::Img(&zone->GetNode(), "Wheel", {0, 0}, {250, 250}, {360, 360}, {1, 1, 1, 0.55f}, UiKit::Wheel());
    // Centred, so the wheel turns about its own middle.
    engine::UiRect::Of(&wheel->GetNode())->pivot = {0.5f, 0.5f};
    steerZone = zone->GetNode().AddComponent<SteerZone>();
    steerZone->wheel = wheel;
    // The zone has neither edge nor label, so users of controls must allow for null there. The 1
    // ties it to control mode 1, and the zero position keeps it in the corner at any scale.
    controls.push_back({zone, nullptr, nullptr, zoneColour, 1, {0, 0}});

    const Color controlColour{0.04f, 0.05f, 0.07f, 0.5f};
    struct Touch {
        const char* label;
        Kind kind;
        Vec2 anchor, pos, size;
        int labelSize;
        // The control mode that shows this button: 0 for the two arrows, while -1 shows it in
        // whichever mode is set.
        int onlyMode;
    };
    const Touch touches[] = {
        {"<", Kind::Left, {0, 0}, {60, 60}, {230, 230}, 110, 0},
        {">", Kind::Right, {0, 0}, {320, 60}, {230, 230}, 110, 0},
        {"ARKAYA BAK", Kind::LookBack, {0, 0}, {60, 470}, {330, 96}, 34, -1},
        {"GAZ", Kind::Gas, {1, 0}, {-60, 60}, {260, 320}, 60, -1},
        {"FREN+R", Kind::Brake, {1, 0}, {-350, 60}, {230, 230}, 48, -1},
        {"EL FRENİ", Kind::Handbrake, {1, 0}, {-350, 310}, {230, 110}, 34, -1},
    };
    // Indexed by the number of the Kind, so the names must stand in the order of that enum.
    static const char* const kindNames[] = {"Left", "Right", "Gas",    "Brake",  "Handbrake", "Reset",
                                            "Camera", "Pause", "Menu", "Lights", "LookBack"};
    for (const Touch& t : touches) {
        engine::Image* img = UiKit::Img(root, kindNames[int(t.kind)], t.anchor, t.pos, t.size, controlColour,
                                        UiKit::Rounded(), true);
        img->type = engine::ImageType::Sliced;
        engine::Node* n = &img->GetNode();
        auto* button = n->AddComponent<TouchButton>();
        button->kind = t.kind;
        engine::Image* edge =
            UiKit::Img(n, "Edge", {0.5f, 0.5f}, {0, 0}, t.size - Vec2(10), {1, 1, 1, 0.16f}, UiKit::RoundedBorder());
        edge->type = engine::ImageType::Sliced;
        engine::Label* label =
            Text(n, "Label", t.label, t.labelSize, FontStyle::Bold, kWhite, {0.5f, 0.5f}, {0, 0}, t.size - Vec2(24));
        // Long words of some languages ("HANDBREMSE") shrink to the button rather than spill out of it.
        label->bestFit = true;
        label->maxSize = t.labelSize;
        // Three fifths of the full size, multiplied before dividing so the whole-number arithmetic
        // does not lose it: 34 * 3 / 5 gives 20.
        label->minSize = t.labelSize * 3 / 5;
        // The position is kept unscaled, because PlaceForWidth works out the scaled one from it
        // each time.
        controls.push_back({img, edge, label, controlColour, t.onlyMode, t.pos});
    }
}

// Searches the touch controls alone. The steering zone has no TouchButton and is passed over, and
// the small buttons are not in the list, so asking for Pause gives null. The result points into
// controls and must not be kept across a change to it.
const HudUI::Control* HudUI::ControlOf(TouchButton::Kind kind) const {
    for (const Control& c : controls) {
        TouchButton* b = c.image->GetNode().GetComponent<TouchButton>();
        if (b && b->kind == kind) return &c;
    }
    return nullptr;
}

float HudUI::ControlAlpha() {
    const int raw = GameSettings::ControlOpacity;
    const int clamped = std::clamp(raw, 0, 10);
    // The corrected value is written back, so the warning comes once and not on each frame's call
    // from Update. A setting of 12 becomes 10 and gives full opacity.
    if (clamped != raw) {
        engine::Log::Warn("HUD|control opacity {} is outside 0..10; {} is used", raw, clamped);
        GameSettings::ControlOpacity = clamped;
    }
    return float(clamped) / 10;
}

// Brings the touch controls in line with the opacity, mode and show settings. Alphas are worked
// out from each control's stored colour, not from the one on screen, so repeated calls do not fade
// them further: 0.5 at opacity 6 is 0.3 however often this runs.
void HudUI::ApplyControlVisibility() {
    const float a = ControlAlpha();
    const int mode = GameSettings::ControlMode;
    // Taken off, the touch controls neither show nor take touches; the small buttons stay.
    const bool shown = GameSettings::ShowControls;
    for (const Control& c : controls) {
        const bool active = shown && (c.onlyMode < 0 || c.onlyMode == mode);
        engine::Node& n = c.image->GetNode();
        if (n.ActiveSelf() != active) n.SetActive(active);
        Color col = c.color;
        col.a = c.image->GetNode().GetComponent<SteerZone>() ? (mode == 1 ? a * c.color.a : 0) : a * c.color.a;
        c.image->color = col;
        if (c.edge) c.edge->color.a = a * 0.16f;
        if (c.label) {
            // At opacity 0 the label is switched off altogether; the smallest step above that is
            // 0.1, well over the threshold.
            c.label->SetEnabled(a > 0.01f);
            c.label->color.a = a;
        }
        // Has to follow the new image colour, which the button takes over as the one it rests at.
        if (TouchButton* b = n.GetComponent<TouchButton>()) b->RefreshBaseColor();
    }
    if (wheel) wheel->color.a = a * 0.55f;
    if (steerZone) steerZone->angular = true;
    // Update compares the settings with these three copies to see whether this has to run again.
    lastControlAlpha = a;
    lastControlMode = mode;
    lastShowControls = shown;
}

void HudUI::SetVisible(bool visible) {
    GetNode().SetActive(visible);
    // Settings may have changed while the HUD was hidden, so they are applied at once and not a
    // frame late.
    if (visible) ApplyControlVisibility();
}

bool HudUI::Visible() const { return GetNode().ActiveSelf(); }

void HudUI::SetSpeed(float kmh, float maxKmh) {
    // A speed that is not a number, or is infinite, would spoil both the rounding and the bar, so
    // it counts as standing still.
    if (!std::isfinite(kmh)) kmh = 0;
    lastSpeed = kmh;
    // nearbyint under the default rounding mode rounds halves to even: 87.5 reads 88, 86.5 reads 86.
    const long shown = std::lround(std::nearbyint(kmh));
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", shown == 0 ? 0L : shown);
    speedText->SetText(buf);
    // A top speed of 0 or less leaves the bar empty instead of dividing by it. 150 of 200 fills
    // 0.75; above the top speed the bar stays full, while the number goes on rising.
    const float fill = maxKmh > 0 ? kmh / maxKmh : 0;
    speedBar->fillAmount = std::isfinite(fill) ? std::clamp(fill, 0.0f, 1.0f) : 0;
}

void HudUI::SetTime(float seconds) { timeText->SetText(FormatTime(seconds)); }

void HudUI::SetLap(int lap, int total) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", lap, total);
    lapText->SetText(buf);
}

void HudUI::SetPosition(int pos, int count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", pos, count);
    positionText->SetText(buf);
}

void HudUI::SetBestLap(float seconds) {
    // Built in a member that keeps its storage between calls. LapBanner writes to the same one, so
    // its contents count only until the label has been given them.
    scratch_.assign("EN İYİ TUR  ");
    scratch_ += FormatTime(seconds);
    bestText->SetText(scratch_);
}

void HudUI::SetSubtitle(std::string_view text) {
    subText->SetText(text);
    FitSubBand();
}

void HudUI::FitSubBand() {
    // Measured on the text shown, which the language may have changed since it was set.
    subMeasured_ = subText->text;
    // Update compares the label with the remembered text, empty or not, so an unchanged label is
    // not measured again.
    subBand->GetNode().SetActive(!subMeasured_.empty());
    if (subMeasured_.empty()) return;
    // 20 units of margin on either side, capped at the 700 of the label's own box: a text 260 wide
    // gets a band of 300.
    const float w = std::min(700.0f, subText->PreferredWidth() + 40);
    engine::UiRect::Of(&subBand->GetNode())->sizeDelta.x = w;
}

void HudUI::SetBonus(int points) {
    // No points clears the line rather than showing "+0".
    if (points <= 0) {
        coinsText->SetText("");
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "+%d PUAN", points);
    coinsText->SetText(buf);
}

// Replaces whatever message is showing and starts its time afresh; Update clears the text at the
// end. A time of 0 or less does not count down, so such a text stays until the next Flash.
void HudUI::Flash(std::string_view text, float seconds) {
    messageText->SetText(text);
    msgTimer = seconds;
}

// Has a timer of its own, so a hint and a flashed message can be on screen together. The rule for
// a time of 0 or less is the same as for Flash.
void HudUI::Hint(std::string_view text, float seconds) {
    hintText->SetText(text);
    hintTimer = seconds;
}

// Announces the lap now beginning, with the time of the one before it below. Lap 2 of 3 reads "TUR
// 2/3"; lap 3 of 3 gets the last-lap words and the red colour.
void HudUI::LapBanner(int lap, int total, std::string_view time) {
    const bool last = lap >= total;
    char buf[32];
    if (last)
        std::snprintf(buf, sizeof buf, "SON TUR");
    else
        std::snprintf(buf, sizeof buf, "TUR %d/%d", lap, total);
    const Color c = last ? kLastLap : UiKit::Accent;
    bannerTitle->SetText(buf);
    bannerTitle->color = c;
    bannerEdge->color = c;
    scratch_.assign("ÖNCEKİ TUR  ");
    scratch_ += time;
    bannerSub->SetText(scratch_);
    engine::Node& b = banner->GetNode();
    b.SetActive(true);
    // Starts small and Update grows it. Scale, opacity and timer are all reset, so a banner called
    // up while another is fading begins cleanly.
    engine::UiRect::Of(&b)->SetScale(0.7f);
    banner->color.a = kBannerAlpha;
    bannerTimer = kBannerSeconds;
}

void HudUI::Update() {
    const float dt = GetEngine().time.realDelta;
    // The settings screen may change the opacity or mode mid-race; the HUD follows on the next frame.
    if (std::abs(ControlAlpha() - lastControlAlpha) > 0.01f || GameSettings::ControlMode != lastControlMode ||
        GameSettings::ShowControls != lastShowControls)
        ApplyControlVisibility();
    // Exact comparison is enough, since placedWidth_ is a copy of this same value and differs
    // after a real change.
    if (engine::UiRect::Of(&canvas->GetNode())->Size().x != placedWidth_) PlaceForWidth();  // turned or resized
    // Catches a text that was changed without SetSubtitle, as by a switch of language.
    if (subText->text != subMeasured_) FitSubBand();
    AnimateWeather(GetEngine().time.realTime);
    if (stuntTimer > 0) {
        if (RunOut(stuntTimer, dt)) stuntText->SetText("");
        // Fades over the last 0.6 s, so of the 2.2 s that Stunt sets, the first 1.6 s are at full
        // strength.
        stuntText->color.a = std::clamp(stuntTimer / 0.6f, 0.0f, 1.0f);
    }
    if (RunOut(hintTimer, dt)) hintText->SetText("");
    if (bannerTimer > 0) {
        const bool done = RunOut(bannerTimer, dt);
        engine::Node& b = banner->GetNode();
        if (done) {
            b.SetActive(false);
            banner->color.a = kBannerAlpha;
        } else {
            // Runs from 0 to 1 over the banner's first quarter of a second.
            const float e = std::clamp((kBannerSeconds - bannerTimer) * 4, 0.0f, 1.0f);
            // Quick at first, then easing to full size: halfway through, with e at 0.5, the scale
            // is 0.7 + 0.3 * 0.75 = 0.925.
            engine::UiRect::Of(&b)->SetScale(0.7f + 0.3f * (1 - (1 - e) * (1 - e)));
            // Fades over the last half second: with 0.25 s left the alpha is half of 0.82, or
            // 0.41.
            banner->color.a = std::clamp(bannerTimer * 2, 0.0f, 1.0f) * kBannerAlpha;
        }
    }
    if (RunOut(msgTimer, dt)) messageText->SetText("");
}

namespace {

// Side of the map's texture in pixels. MapSize is its side on the canvas, in other units, so the
// two need not match.
constexpr int kMapPixels = 384;

// Fills a hard-edged disc, overwriting what lies beneath without blending. The box around it is
// cut to the texture, so a disc across the border loses its outer part instead of writing outside.
void Disc(engine::Texture& tex, Vec2 c, float radius, Color col) {
    const int x0 = std::max(0, int(std::floor(c.x - radius))), x1 = std::min(kMapPixels - 1, int(std::ceil(c.x + radius)));
    const int y0 = std::max(0, int(std::floor(c.y - radius))), y1 = std::min(kMapPixels - 1, int(std::ceil(c.y + radius)));
    const float r2 = radius * radius;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = float(x) - c.x, dy = float(y) - c.y;
            if (dx * dx + dy * dy <= r2) tex.SetPixel(x, y, col);
        }
}

}  // namespace

// World x and z to texture pixels: mapMin lands on pixel 0 and the far end of the span on 383.
// mapMin and mapSpan must be set before this is used.
Vec2 HudUI::MapPixel(engine::Vec3 world) const {
    return (Vec2(world.x, world.z) - mapMin) / mapSpan * float(kMapPixels - 1);
}

// The same mapping as MapPixel, but in canvas units from the map's centre, so the cars' dots fall
// on the drawn route. The middle of the span gives (0, 0) and its ends half of MapSize either way.
Vec2 HudUI::MapPoint(engine::Vec3 world) const {
    return ((Vec2(world.x, world.z) - mapMin) / mapSpan - 0.5f) * MapSize;
}

void HudUI::SetupMinimap(const RoutePath& route) {
    if (route.Count() == 0) {
        engine::Log::Warn("HUD|the route has no points; the minimap stays empty");
        map->color.a = 0;
        return;
    }
    Vec2 lo(route.points[0].x, route.points[0].z), hi = lo;
    for (const engine::Vec3& p : route.points) {
        lo = glm::min(lo, Vec2(p.x, p.z));
        hi = glm::max(hi, Vec2(p.x, p.z));
    }
    // A single point or a straight line still gets a map a metre or more across.
    const float span = std::max(1.14f * std::max(hi.x - lo.x, hi.y - lo.y), 1.0f);
    // The map is square and centred on the route, with 7 % of the longer side to spare at each
    // end. A route of 1000 by 600 m gets a span of 1140, which leaves 70 m free at either end of
    // its length.
    mapMin = (lo + hi) * 0.5f - span * 0.5f;
    mapSpan = span;

    auto tex = std::make_shared<engine::Texture>(kMapPixels, kMapPixels, false, true);
    tex->name = "Minimap";
    std::fill(tex->Pixels().begin(), tex->Pixels().end(), uint8_t(0));
    // The dark discs are all laid before the white ones. In a single pass each point's outline
    // would cover part of the white line drawn for the point before it. The radii leave a rim of
    // 2.2 pixels.
    for (const engine::Vec3& p : route.points) Disc(*tex, MapPixel(p), 6.2f, {0, 0, 0, 0.95f});
    for (const engine::Vec3& p : route.points) Disc(*tex, MapPixel(p), 4.0f, {1, 1, 1, 0.97f});
    // The start mark stands at route point 12, or at the last point of a shorter route.
    const Vec2 start = MapPixel(route.points[std::min(12, route.Count() - 1)]);
    const int sx = int(std::nearbyint(start.x)), sy = int(std::nearbyint(start.y));
    for (int y = -12; y < 12; ++y)
        for (int x = -12; x < 12; ++x) {
            const int px = sx + x, py = sy + y;
            if (px < 0 || py < 0 || px >= kMapPixels || py >= kMapPixels) continue;
            // Squares of six pixels, four to a side. Adding 12 first makes the coordinates 0 to
            // 23; without it, division rounding towards zero would put -5 and 5 in the same square
            // and double the middle ones.
            const bool dark = (((x + 12) / 6) + ((y + 12) / 6)) % 2 == 0;
            tex->SetPixel(px, py, dark ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1});
        }
    tex->filter = engine::FilterMode::Bilinear;
    tex->wrap = engine::WrapMode::Clamp;
    tex->Apply();
    mapTexture = tex;
    map->texture = std::move(tex);
    // Shows the map again, as Build and an empty route both leave it fully transparent.
    map->color = {1, 1, 1, 1};
}

void HudUI::UpdateMinimap(std::span<const engine::Vec3> positions, std::span<const engine::Color> colours,
                          int playerIndex) {
    const int count = int(positions.size());
    engine::Node* mapNode = &map->GetNode();
    // Dots are made when first needed and then kept; a later call with fewer cars hides the
    // surplus.
    while (int(dots.size()) < count) {
        std::string name = "Dot" + std::to_string(dots.size());
        engine::Image* d = UiKit::Img(mapNode, name, {0.5f, 0.5f}, {0, 0}, {16, 16}, {1, 1, 1, 1}, UiKit::Circle());
        dots.push_back(d);
    }
    const bool hasPlayer = playerIndex >= 0 && playerIndex < count;
    for (int i = 0; i < count; ++i) {
        // Dots draw in the order they were made, so the player's car takes the last one to be on top.
        int slot = i;
        // The player and the last car trade places, so no dot is used twice. With four cars and
        // the player at 1, car 1 takes dot 3, car 3 takes dot 1 and the others keep their own.
        if (hasPlayer && i == playerIndex) slot = count - 1;
        else if (hasPlayer && i == count - 1) slot = playerIndex;
        engine::Image* d = dots[size_t(slot)];
        engine::Node& n = d->GetNode();
        if (!n.ActiveSelf()) n.SetActive(true);
        engine::UiRect* r = engine::UiRect::Of(&n);
        r->offset = MapPoint(positions[size_t(i)]);
        const float side = i == playerIndex ? 30.0f : 18.0f;
        r->sizeDelta = {side, side};
        // A car without a colour of its own is drawn white, so the colour list may be shorter than
        // the list of positions.
        d->color = size_t(i) < colours.size() ? colours[size_t(i)] : Color{1, 1, 1, 1};
    }
    for (size_t i = size_t(count); i < dots.size(); ++i)
        if (dots[i]->GetNode().ActiveSelf()) dots[i]->GetNode().SetActive(false);
}

void HudUI::Stunt(std::string_view text) {
    stuntText->SetText(text);
    stuntText->color.a = 1;
    stuntTimer = 2.2f;
}

// Moves the effect on by one frame's time per call, so it has to be called each frame, with the
// boost off as well, or the glow would not fade.
void HudUI::SetBoost(bool on) {
    // Announces the boost on the call where it switches on, not for as long as it lasts.
    if (on && !boostWas) Flash("TURBO!", 0.8f);
    boostWas = on;
    const engine::Time& time = GetEngine().time;
    const float dt = time.realDelta;
    // Full strength is reached in 0.2 s and lost in 0.5 s.
    boostAmount = on ? std::min(1.0f, boostAmount + 5 * dt) : std::max(0.0f, boostAmount - 2 * dt);
    const float t = float(time.realTime);
    boostLines->color = {0.62f, 1, 0.78f, 0.95f * boostAmount};
    engine::UiRect* r = engine::UiRect::Of(&boostLines->GetNode());
    // The first factor draws the lines in from 1.12 to 1 as the boost builds; the second pulses
    // them by 6 % either way.
    r->SetScale((1 + 0.12f * (1 - boostAmount)) * (1 + 0.06f * std::sin(22 * t)));
    // One turn takes nine seconds; the remainder keeps the angle below 360.
    r->SetRotation(std::fmod(40 * t, 360.0f));
    boostGlow->color = {0.2f, 1, 0.55f, boostAmount * (0.55f + 0.15f * std::sin(14 * t))};
}

// 0 shows no tint, 1 is the dark weather that AnimateWeather gives lightning, 2 has a tint of its
// own, and higher numbers share the last one.
void HudUI::SetWeather(int weather) {
    if (weather < 0) {
        engine::Log::Warn("HUD|weather {} is not a weather; shown as sunny", weather);
        weather = 0;
    }
    weatherKind = weather;
    engine::Node& tint = weatherTint->GetNode();
    tint.SetActive(weather > 0);
    weatherTint->color = weather == 1   ? Color{0.2f, 0.24f, 0.3f, 0.34f}
                         : weather == 2 ? Color{0.78f, 0.8f, 0.82f, 0.16f}
                                        : Color{0.82f, 0.87f, 0.93f, 0.14f};
    const double now = GetEngine().time.realTime;
    // The first bolt comes 6 to 14 s after the weather is set, sooner than the 14 to 32 s between
    // later ones.
    nextBolt = now + Between(6, 14);
    // Far enough back that the flash counts as long over, and a negative thunderAt means none is
    // due. So a bolt or thunder from the weather before does not carry over.
    boltStart = -10;
    thunderAt = -10;
    lightning->color.a = 0;
}

void HudUI::AnimateWeather(double now) {
    if (weatherKind != 1) {
        if (lightning->color.a != 0) lightning->color.a = 0;
        return;
    }
    if (now >= nextBolt) {
        boltStart = now;
        // Thunder follows within 2.2 s and the next bolt waits at least 14 s, so a single pending
        // time is enough.
        thunderAt = now + Between(0.6f, 2.2f);
        nextBolt = now + Between(14, 32);
    }
    // Two flashes: bright for 0.08 s, a short dip, a second flash until 0.26 s, then a straight
    // fade to nothing at 0.5 s. At 0.38 s the alpha is 0.5 * 0.12 / 0.24 = 0.25.
    const float since = float(now - boltStart);
    float a = 0;
    if (since < 0.08f) a = 0.65f;
    else if (since < 0.14f) a = 0.08f;
    else if (since < 0.26f) a = 0.5f;
    else if (since < 0.5f) a = 0.5f * (0.5f - since) / 0.24f;
    lightning->color = {0.92f, 0.95f, 1, a};
    if (thunderAt > 0 && now >= thunderAt) {
        // Cleared before the sound, so each bolt thunders once.
        thunderAt = -10;
        UiSound::Thunder();
    }
}

Vec2 HudUI::PlateSpot(float canvasWidth, bool mirror) {
    // Without the mirror a little lower than the top-centre texts' row, so the stage's name band fits
    // between the small buttons and the plate.
    if (!mirror) return {0, -140};
    // Beside the mirror when the screen leaves room between it and the minimap, else under the minimap:
    // a fixed sideways step would run into the map on every screen narrower than 19.5:9.
    constexpr float mirrorHalf = 260, plateWidth = 300, mapRight = 40, gap = 12;
    // The map frame's left edge, measured from the middle of the screen. If the frame is 388 wide,
    // a 1920 canvas gives 532, which leaves 272 beside the mirror. The plate needs 324 with its
    // gaps, so it goes under the map; a 2340 canvas leaves 482 and puts it midway, at x = 501.
    const float mapLeft = canvasWidth / 2 - mapRight - (MapSize + 8);
    if (mapLeft - mirrorHalf >= plateWidth + 2 * gap) return {(mirrorHalf + mapLeft) / 2, -128};
    return {canvasWidth / 2 - mapRight - (MapSize + 8) / 2, -40 - (MapSize + 8) - 16};
}

// Full size from 1920 units of width upwards, shrinking in proportion below that and no further
// than 0.8: 1600 gives 0.83, and 1536 or less gives 0.8.
float HudUI::ControlScale(float canvasWidth) { return std::clamp(canvasWidth / 1920, 0.8f, 1.0f); }

// Runs when the width changes and when the mirror is switched, since the plate's place depends on
// both.
void HudUI::PlaceForWidth() {
    placedWidth_ = engine::UiRect::Of(&canvas->GetNode())->Size().x;
    engine::UiRect::Of(&lapPlate->GetNode())->offset = PlateSpot(placedWidth_, mirrorShown);
    const float k = ControlScale(placedWidth_);
    for (const Control& c : controls) {
        engine::UiRect* r = engine::UiRect::Of(&c.image->GetNode());
        // Position and size shrink together, so the gaps between the buttons keep their
        // proportion. Starting from basePos stops repeated calls from adding up: at 0.8 an offset
        // of 60 is 48 each time.
        r->offset = c.basePos * k;
        r->SetScale(k);
    }
}

void HudUI::SetMirror(const std::shared_ptr<engine::RenderTexture>& texture, bool on) {
    if (on != mirrorShown) {
        mirrorShown = on;
        mirrorFrame->GetNode().SetActive(on);
        // The mirror hangs from -92 and is 166 high, so it ends at -258; the stage's name moves to
        // 12 below that.
        engine::UiRect::Of(&subBand->GetNode())->offset = on ? Vec2(0, -270) : Vec2(0, -96);
        PlaceForWidth();
    }
    // Checked on each call, not just at the switch, so a new render texture is taken up while the
    // mirror stays on.
    if (on && mirror->texture != texture) mirror->texture = texture;
}

