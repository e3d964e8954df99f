// The free-race screen: a grid of every stage and a card of race options, in free-race, time-attack
// and LAN room set-up modes. Its options configure the race only; the laps, opponents and difficulty
// are stored when a race is started from here.
#include <algorithm>
#include <cmath>

#include "common/game_settings.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "net/net.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"
#include "world/stages.h"
#include "world/time_of_day.h"
#include "world/weather.h"

using engine::Color;

namespace {
// Brings v into 0 .. n - 1 for negative steps too; n must be above 0. Stepping back from 0 with n
// = 4: -1 % 4 is -1, plus 4 is 3, and 3 % 4 stays 3.
int Wrap(int v, int n) { return ((v % n) + n) % n; }

// Shows a row at distance y below the card's top, or hides it. A hidden row keeps its old place,
// which is harmless because it is placed again whenever it is shown.
void SetRow(engine::Node* row, bool on, float y) {
    row->SetActive(on);
    if (on) engine::UiRect::Of(row)->offset = {30, -y};
}

// A button without a "Label" child is left alone, but b itself must not be null.
void SetButtonText(engine::Button* b, std::string_view text) {
    if (engine::Node* n = b->GetNode().Find("Label"))
        if (auto* l = n->GetComponent<engine::Label>()) l->SetText(text);
}
}  // namespace

// Four tiles a row, rounded up, with gaps of 14 inside the grid's height of 832. 24 stages make 6
// rows: (832 - 70) / 6 = 127, capped at 122; 28 make 7 rows: (832 - 84) / 7, about 106.9. At least
// one row is assumed, which avoids a division by zero.
float MenuUI::TileHeight(int stages) {
    const int rows = std::max(1, (stages + 3) / 4);
    return std::min((832 - 14 * float(rows - 1)) / float(rows), 122.0f);
}

// Distance between option rows so that the last starts at most 472 below the first. Six rows give
// 472 / 5 = 94.4; five would give 118 and are capped at 116. A single row divides by 1, not 0.
float MenuUI::RowSpacing(int rows) { return std::min(472 / float(std::max(rows - 1, 1)), 116.0f); }

// Builds one panel for all three modes. The refresher added near the end reads netSetup and
// timeAttack and sets the title, the visible rows and the start button from them, so a change of
// mode needs only new flags and a run of refreshFree.
engine::Node* MenuUI::BuildFree() {
    engine::Node* p = NewPanel("Free");
    freeTitle = Header(p, "SERBEST MOD", [this] {
        if (netSetup) {
            netSetup = false;
            ShowNetMenu();
        } else {
            ShowRaceMenu();
        }
    });

    // The height must stay equal to the 832 in TileHeight. Across, four tiles of 254.5 with three
    // gaps of 14 fill the 1060, which is where the step of 268.5 comes from.
    engine::Node* grid = &UiKit::Rect(p, "Grid", TL, {80, -184}, {1060, 832})->GetNode();
    const float th = TileHeight(Stages::Count);
    for (int i = 0; i < Stages::Count; ++i) {
        const StageDef& def = Stages::All[size_t(i)];
        engine::Image* tile = UiKit::Img(grid, "Stage" + std::to_string(i), TL,
                                         {268.5f * float(i % 4), -(th + 14) * float(i / 4)}, {254.5f, th}, CardCol,
                                         UiKit::Rounded(), true);
        tile->type = engine::ImageType::Sliced;
        engine::Node* t = &tile->GetNode();
        // Pictures and tiles are pushed in stage order, so their index is the stage number; the
        // refresher relies on that.
        free_.pics.push_back(StagePic(t, {4, -4}, {246.5f, th - 8}, 8, 46));
        engine::Label* name = UiKit::Txt(t, "T_" + std::string(def.name), def.name, 24,
                                         engine::TextAlign::LowerLeft, {1, 1, 1, 1}, TL, {14, -(th - 8 - 56)},
                                         {230.5f, 56});
        // Two-line names (most translations) shrink until both lines sit in the box.
        Squeeze(name, 18);
        Tap(tile, [this, i] {
            freeStage = i;
            RunAll(refreshFree);
        });
        free_.tiles.push_back(tile);
    }

    engine::Image* card = Card(p, "Options", 1170, 184, 670, 712, &UiKit::Accent);
    Right(card->Rect());
    engine::Node* c = &card->GetNode();
    free_.stageName = Label(c, "", 44, {1, 1, 1, 1}, 30, 22, 610, 56);
    Squeeze(free_.stageName, 28);
    free_.stageSub = Label(c, "", 26, Dim, 30, 80, 610, 34, engine::TextAlign::MiddleLeft, engine::FontStyle::Regular);
    Squeeze(free_.stageSub, 16);

    RefreshList& r = refreshFree;
    auto hook = SettingsHook();
    // This row and the seven after it are built at the same height, 124, and overlap until the
    // refresher spreads the ones its mode uses. Counts such as this one stop at their limits,
    // while the time of day, weather and car go round.
    free_.laps = Opt(c, "TUR SAYISI", 30, 124, 610, [] { return std::to_string(GameSettings::Laps); },
                     [](int d) { GameSettings::Laps = std::clamp(GameSettings::Laps + d, 1, 10); }, r, true, hook);
    free_.opponents = Opt(c, "RAKİP SAYISI", 30, 124, 610, [] { return std::to_string(GameSettings::AiCount); },
                          [](int d) { GameSettings::AiCount = std::clamp(GameSettings::AiCount + d, 0, 20); }, r,
                          true, hook);
    free_.difficulty = Seg(c, "ZORLUK", 30, 124, 610, {"KOLAY", "NORMAL", "ZOR"},
                           [] { return GameSettings::Difficulty; }, [](int i) { GameSettings::Difficulty = i; }, r,
                           true, hook);
    free_.players = Opt(c, "OYUNCU SAYISI", 30, 124, 610, [this] { return std::to_string(netLimit); },
                        [this](int d) { netLimit = std::clamp(netLimit + d, 2, 5); }, r, true, hook);
    free_.bots = Opt(c, "BOT SAYISI", 30, 124, 610, [this] { return std::to_string(netBots); },
                     [this](int d) { netBots = std::clamp(netBots + d, 0, 10); }, r, true, hook);
    free_.tod = Opt(c, "GÜN ZAMANI", 30, 124, 610,
                    [this] { return std::string(TimeOfDay::At(freeTod).name); },
                    [this](int d) { freeTod = Wrap(freeTod + d, int(TimeOfDay::All.size())); }, r, true, hook);
    free_.weather = Opt(c, "HAVA DURUMU", 30, 124, 610,
                        [this] { return std::string(Weather::Names[size_t(Wrap(freeWeather, 4))]); },
                        [this](int d) { freeWeather = Wrap(freeWeather + d, int(Weather::Names.size())); }, r,
                        true, hook);
    // Steps garageIndex, the same index the garage screen uses. A locked car can be looked at and
    // goes to the showcase, but it is not stored as the selected car, and StartFreeRace refuses to
    // open a room with it.
    free_.car = Opt(c, "ARABA", 30, 124, 610,
                    [this] { return std::string(Cur().name) + (Cur().IsUnlocked() ? "" : "  (KİLİTLİ)"); },
                    [this](int d) {
                        garageIndex = Wrap(garageIndex + d, Roster::Count);
                        const CarDef& car = Cur();
                        if (car.IsUnlocked()) Profile::SetSelectedCar(car.id);
                        if (onShowcase) onShowcase(car, Profile::GetLivery(car.id));
                    },
                    r, true, hook);

    free_.start = UiKit::Primary(p, "BAŞLA  ▶", TR, {-80, -916}, {670, 96}, [this] { StartFreeRace(); }, 44);

    refreshFree.push_back([this] {
        RefreshTopInfo();
        freeTitle->SetText(netSetup ? "ODA KUR" : timeAttack ? "ZAMANA KARŞI" : "SERBEST MOD");
        // Clamped before the tiles and texts below use it as an index.
        freeStage = Stages::Clamp(freeStage);
        // The pictures are read the first time the screen is shown, not while the menus are built.
        if (!free_.picsSet) {
            free_.picsSet = true;
            for (size_t i = 0; i < free_.pics.size(); ++i) SetStagePic(free_.pics[i], Stages::All[i].id);
        }
        for (size_t i = 0; i < free_.tiles.size(); ++i)
            free_.tiles[i]->color = int(i) == freeStage ? UiKit::Accent : CardCol;
        const StageDef& def = Stages::At(freeStage);
        free_.stageName->SetText(def.name);
        free_.stageSub->SetText(StageLength(def.id) + "   ·   " + std::string(Surface(def.id)) +
                                "   ·   YOL TUTUŞ " + std::string(GripText(def.id)));
        std::vector<engine::Node*> rows;
        if (netSetup)
            rows = {free_.laps, free_.players, free_.bots, free_.tod, free_.weather, free_.car};
        else if (timeAttack)
            rows = {free_.laps, free_.tod, free_.weather};
        else
            rows = {free_.laps, free_.opponents, free_.difficulty, free_.tod, free_.weather};
        // Hides all eight rows first, so none from the previous mode stays behind under the new
        // ones.
        for (engine::Node* row : {free_.laps, free_.opponents, free_.difficulty, free_.players, free_.bots,
                                  free_.tod, free_.weather, free_.car})
            row->SetActive(false);
        // In room set-up six rows land at 124, 218.4, 312.8, 407.2, 501.6 and 596; time attack has
        // three, 116 apart.
        const float a = RowSpacing(int(rows.size()));
        for (size_t k = 0; k < rows.size(); ++k) SetRow(rows[k], true, 124 + a * float(k));
        SetButtonText(free_.start, netSetup ? "ODAYI AÇ  ▶" : "BAŞLA  ▶");
    });
    return p;
}

void MenuUI::ShowFree() {
    // Reached from the race menu: a room's set-up left some other way than its back button must
    // not come back here as the room's form.
    timeAttack = false;
    // Both flags have to be cleared before the refreshers run, since they choose the title and
    // rows from them.
    netSetup = false;
    RunAll(refreshFree);
    Show(freeP, "free", true);
}

// Changes the mode without showing the screen. ShowFree switches time attack off, so this has to
// be called after it, not before.
void MenuUI::SetTimeAttack(bool on) {
    timeAttack = on;
    RunAll(refreshFree);
}

void MenuUI::ShowNetSetup() {
    netSetup = true;
    timeAttack = false;
    // Browsing may have left garageIndex on another car, even a locked one; the form starts from
    // the selected car instead.
    const CarDef& selected = Roster::Selected();
    for (int i = 0; i < Roster::Count; ++i)
        if (Roster::All[size_t(i)].id == selected.id) garageIndex = i;
    RunAll(refreshFree);
    Show(freeP, "free", true);
}

// Either hosts a LAN room or hands a race configuration to the game, depending on netSetup. The
// settings are saved first, so they are kept even if the start is then refused or fails.
void MenuUI::StartFreeRace() {
    GameSettings::Save();  // the laps, opponents and difficulty chosen here are kept
    if (netSetup) {
        if (!Cur().IsUnlocked()) return;
        Profile::SetSelectedCar(Cur().id);
        Net& lan = Net::Ensure();
        // The player limit is set on the network object only once hosting has succeeded. On
        // failure the notice text is set before the network menu is shown.
        if (lan.Host(freeStage, GameSettings::Laps, freeTod, freeWeather, netBots)) {
            netSetup = false;
            lan.limit = netLimit;
            ShowNetLobby();
        } else {
            noticeText = "AĞ AÇILAMADI";
            ShowNetMenu();
        }
        return;
    }
    if (!onStartFree) return;
    auto cfg = std::make_shared<RaceConfig>();
    cfg->laps = GameSettings::Laps;
    // Time attack races alone, but the stored opponent count is not touched and is back for the
    // next free race.
    cfg->aiCount = timeAttack ? 0 : GameSettings::AiCount;
    cfg->difficulty = GameSettings::Difficulty;
    cfg->stage = freeStage;
    cfg->timeOfDay = freeTod;
    cfg->weather = freeWeather;
    onStartFree(std::move(cfg));
}
