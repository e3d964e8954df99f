// The race-mode menu with its five mode cards and their icons, and the two races that start straight
// from a tap: the quick race and the training race.
#include <array>
#include <chrono>

#include "common/game_settings.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "ui/fit_words.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "world/stages.h"
#include "world/time_of_day.h"
#include "world/weather.h"

using engine::Color;

namespace {

// One card of the menu. The texts are views, so they must point at storage that outlives the
// table, as the string literals below do.
struct Mode {
    std::string_view title, desc, tag;
    Color col;
};

// The order is a contract: BuildRaceMenu picks the tap action by index and ModeIcon picks the
// drawing by the same index. Moving a row means moving both cases too. The empty tag of the second
// row is filled from the stage count when the card is built.
const std::array<Mode, 5> kModes{{
    {"HIZLI YARIŞ", "Rastgele pist, hava ve rakiplerle hemen başla.", "2 TUR", UiKit::Accent},
    {"SERBEST MOD", "Pist, tur, rakip, zorluk ve günün saatini kendin seç.", "", UiKit::Cyan},
    {"ZAMANA KARŞI", "Rakipsiz, tek başına. Pistin rekorunu kır.", "REKOR KIR", {1, 0.78f, 0.2f, 1}},
    {"ÇOK OYUNCULU", "Aynı Wi-Fi'a ya da bir telefonun açtığı hotspot'a bağlanın.", "5 KİŞİYE KADAR",
     {0.35f, 0.8f, 0.5f, 1}},
    {"EĞİTİM", "Gaz, fren, el freni ve direksiyonu tek turda öğren.", "1 TUR", {0.7f, 0.55f, 0.98f, 1}},
}};

// Darkens by a factor and forces the alpha to 1, whatever the input had.
Color Scale(Color c, float k) { return {c.r * k, c.g * k, c.b * k, 1}; }

}  // namespace

// Builds the five cards from kModes. Each is one tappable image with its art, texts and tag as
// children, so a tap anywhere on the card starts its mode.
engine::Node* MenuUI::BuildRaceMenu() {
    engine::Node* p = NewPanel("RaceMenu");
    Header(p, "YARIŞ", [this] { ShowMain(); }, 0.6f);
    for (int i = 0; i < int(kModes.size()); ++i) {
        const Mode& m = kModes[size_t(i)];
        // Spreads the anchors evenly: 0, 0.25, 0.5, 0.75, 1. The x offset runs 80, 40, 0, -40, -80
        // alongside, so the outer cards are inset equally and the row stretches with the screen.
        // The divisor 4 is the card count less one.
        const float f = float(i) / 4;
        engine::Image* card =
            UiKit::Img(p, "Mode" + std::to_string(i), {f, 1}, {80 - 160 * f, -184}, {336, 832}, CardCol,
                       UiKit::Rounded(), true);
        card->type = engine::ImageType::Sliced;
        engine::Node* c = &card->GetNode();
        // The art is as wide as the card, so it is clipped to the card's rounded shape. The mask
        // graphic stays visible because it is the card's own background.
        c->AddComponent<engine::Mask>()->showMaskGraphic = true;
        const Color art = Scale(m.col, 0.3f);
        UiKit::Img(c, "Art", TL, {0, 0}, {336, 380}, art);
        UiKit::Img(c, "ArtShade", TL, {0, 0}, {336, 380}, {0, 0, 0, 0.35f}, UiKit::FadeDown());
        UiKit::Img(c, "Edge", TL, {0, 0}, {336, 8}, m.col);
        // Moves each channel a fifth of the way to white: 0.7 becomes 0.7 + 0.3 * 0.2 = 0.76. The
        // icon then stands out from the art, which is the same colour at 30 percent.
        const Color icon{m.col.r + (1 - m.col.r) * 0.2f, m.col.g + (1 - m.col.g) * 0.2f,
                         m.col.b + (1 - m.col.b) * 0.2f, m.col.a};
        ModeIcon(c, i, 168, 190, icon, art);
        engine::Label* name = Upright(UiKit::Txt(c, "Name", m.title, 42, engine::TextAlign::UpperLeft,
                                                 {1, 1, 1, 1}, TL, {30, -412}, {280, 110}));
        name->horizontalOverflow = engine::HorizontalOverflow::Wrap;
        name->GetNode().AddComponent<FitWords>();
        engine::Label* desc = UiKit::Txt(c, "Desc", m.desc, 28, engine::TextAlign::UpperLeft, Dim, TL,
                                         {30, -534}, {280, 160}, engine::FontStyle::Regular);
        Squeeze(desc, 22);
        engine::Image* tag = UiKit::Img(c, "Tag", TL, {30, -722}, {276, 84}, i == 0 ? m.col : Scale(m.col, 0.45f),
                                        UiKit::Rounded());
        tag->type = engine::ImageType::Sliced;
        // The free-mode tag is counted from the catalogue, so it stays right when stages are
        // added.
        const std::string tagText = i == 1 ? std::to_string(Stages::Count) + " PİST" : std::string(m.tag);
        Shrink(UiKit::Txt(&tag->GetNode(), "T_" + tagText, tagText, 30, engine::TextAlign::MiddleCenter,
                          {1, 1, 1, 1}, CC, {0, 0}, {256, 84}),
               22);
        std::function<void()> action;
        switch (i) {
            case 0: action = [this] { StartQuickRace(); }; break;
            case 1: action = [this] { ShowFree(); }; break;
            case 2:
                // Time attack has no screen of its own: it is the free-mode screen with the
                // time-attack setting switched on after it is shown.
                action = [this] {
                    ShowFree();
                    SetTimeAttack(true);
                };
                break;
            case 3: action = [this] { ShowNetMenu(); }; break;
            default: action = [this] { StartTraining(); }; break;
        }
        Tap(card, std::move(action));
    }
    return p;
}

void MenuUI::ShowRaceMenu() { Show(raceMenuP, "racemenu", true); }

// Draws an icon from plain shapes around the centre (cx, cy), with y growing downwards. Later
// shapes cover earlier ones, so the order within a case matters. The back colour is what holes are
// painted with.
void MenuUI::ModeIcon(engine::Node* p, int kind, float cx, float cy, Color col, Color back) {
    const auto& R = UiKit::Rounded();
    switch (kind) {
        case 0:
            // Two chevrons 80 apart, each made of two bars tilted 42 degrees in opposite
            // directions, one above and one below the centre line.
            for (float x0 : {cx - 36, cx + 44}) {
                const float x = x0 - 40;
                Shape(p, R, x, cy - 36, 120, 34, col, -42);
                Shape(p, R, x, cy + 36, 120, 34, col, 42);
            }
            break;
        case 1:
            Shape(p, R, cx - 70, cy + 10, 16, 190, col);
            // A flag of 4 rows by 5 columns of 28-unit squares. Squares with an even row plus
            // column take the full colour, the others a quarter alpha.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 5; ++j)
                    Shape(p, UiKit::White(), cx - 36 + 28 * float(j), cy - 56 + 28 * float(i), 28, 28,
                          {col.r, col.g, col.b, (i + j) % 2 == 0 ? col.a : 0.25f});
            break;
        case 2:
            Shape(p, R, cx, cy - 84, 40, 22, col);
            // The disc of 136 in the back colour over the one of 170 leaves a ring 17 wide. The
            // hands and hub come after it, or it would hide them.
            Shape(p, UiKit::Circle(), cx, cy + 8, 170, 170, col);
            Shape(p, UiKit::Circle(), cx, cy + 8, 136, 136, back);
            Shape(p, R, cx, cy - 18, 12, 62, col);
            Shape(p, R, cx + 20, cy + 18, 12, 44, col, 50);
            Shape(p, UiKit::Circle(), cx, cy + 8, 22, 22, col);
            break;
        case 3: {
            struct Fig {
                float dx, dy, s;
            };
            // The two side figures are drawn at 78 percent first and the full-size one last, so it
            // stands in front. Offsets within a figure scale too, which keeps head and body
            // together.
            for (Fig f : {Fig{-80, 14, 0.78f}, Fig{80, 14, 0.78f}, Fig{0, 0, 1}}) {
                Shape(p, UiKit::Circle(), cx + f.dx, cy + f.dy - 52 * f.s, 62 * f.s, 62 * f.s, col);
                Shape(p, R, cx + f.dx, cy + f.dy + 28 * f.s, 104 * f.s, 84 * f.s, col);
            }
            break;
        }
        default: Shape(p, UiKit::Wheel(), cx, cy, 190, 190, col); break;
    }
}

// Draws until the stage differs from the last one. With a single stage that could never end, hence
// the count > 1 test; an empty catalogue gives 0. A last value outside the range rules nothing
// out.
int MenuUI::PickQuickStage(engine::Rng& rng, int count, int last) {
    if (count <= 0) return 0;
    int s = rng.Range(0, count);
    while (count > 1 && s == last) s = rng.Range(0, count);
    return s;
}

// Rolls a race and hands it to onStartFree. The stage is remembered in lastQuickStage so that the
// next quick race goes elsewhere; difficulty comes from the settings and is not rolled.
void MenuUI::StartQuickRace(const std::string& carId) {
    const auto tick = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto sinceStart = uint64_t(GetEngine().time.realTime * 1000);
    engine::Rng rng(tick ^ sinceStart);
    const int stage = PickQuickStage(rng, Stages::Count, lastQuickStage);
    lastQuickStage = stage;
    auto cfg = std::make_shared<RaceConfig>();
    // Must agree with the "2 TUR" tag on the card in kModes.
    cfg->laps = 2;
    cfg->aiCount = rng.Range(3, 13);
    cfg->stage = stage;
    cfg->difficulty = GameSettings::Difficulty;
    // Time of day and weather are indices into their tables, so the ranges follow the table sizes.
    cfg->timeOfDay = rng.Range(0, int(TimeOfDay::All.size()));
    cfg->weather = rng.Range(0, int(Weather::Names.size()));
    cfg->carId = carId;
    engine::Log::Info("QUICK|stage={} tod={} weather={} ai={}", cfg->stage, cfg->timeOfDay, cfg->weather,
                      cfg->aiCount);
    if (onStartFree) onStartFree(std::move(cfg));
}

// Starts a fixed race: one lap, no opponents, first stage, tutorial on. Weather and car are not
// set here and keep the defaults of RaceConfig.
void MenuUI::StartTraining() {
    engine::Prefs& store = GetEngine().prefs;
    // Stored and flushed before the callback is checked, so the flag is kept even when no race can
    // start.
    store.SetInt("howto.seen", 1);
    store.Flush();
    if (!onStartFree) return;
    auto cfg = std::make_shared<RaceConfig>();
    cfg->timeOfDay = 2;
    cfg->laps = 1;
    cfg->aiCount = 0;
    cfg->difficulty = 0;
    cfg->stage = 0;
    cfg->tutorial = true;
    onStartFree(std::move(cfg));
}
