// The championship screen: the season's path of numbered circles, the standings table of ten rows
// (the tenth is the player's own when they rank lower) and the next race's card; and the
// championship menu with its overview, the new-game confirmation and the new season's settings.
#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "world/stages.h"
#include "world/time_of_day.h"

using engine::Color;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kDark{0.07f, 0.08f, 0.11f, 1};
// The circles are built once and reused for seasons of differing length, so this caps how many
// races the path can draw. A longer season shows its first 32.
constexpr int kMaxCircles = 32;
// The two lower cards and the 20 between them add up to the path card's width: 1100 + 20 + 680 =
// 1800. Change one and the x positions in BuildLeague() must follow.
constexpr float kPathW = 1800, kTableW = 1100, kNextW = 680;

// Out-of-range values take the nearest name instead of reading past the array: -1 gives the first,
// 5 the last.
std::string DifficultyName(int d) {
    static constexpr const char* names[] = {"KOLAY", "NORMAL", "ZOR"};
    return names[std::clamp(d, 0, 2)];
}

// Writes only when the text differs, so a refresh that changes nothing leaves the label alone. A
// null label is accepted, which RefreshLeague() relies on when the button has no "Label" child.
void SetText(engine::Label* l, const std::string& t) {
    if (l && l->text != t) l->SetText(t);
}

void Toggle(engine::Node* n, bool on) {
    if (n && n->ActiveSelf() != on) n->SetActive(on);
}

}  // namespace

// raceIndex counts from 0, hence the + 1. The cap matters once the last race is run: index 8 of 8
// reads "8 / 8", not "9 / 8".
std::string MenuUI::SeasonLine(int season, int raceIndex, int raceCount, int rank) {
    return "SEZON " + std::to_string(season) + "      YARIŞ " + std::to_string(std::min(raceIndex + 1, raceCount)) +
           " / " + std::to_string(raceCount) + "      SIRAN  " + std::to_string(rank) + ".";
}

// Takes the first `rows` drivers and, if the player stands below them, overwrites the last entry
// with the player. With 14 drivers, 10 rows and the player 12th, the result is places 1 to 9 and
// then the player; the 10th driver is dropped. A player already inside the rows, or absent from
// the standings, changes nothing, and a short table gives a short result.
std::vector<int> MenuUI::StandingsRows(const std::vector<int>& standings, int player, int rows) {
    std::vector<int> shown(standings.begin(), standings.begin() + std::min<size_t>(standings.size(), size_t(rows)));
    auto at = std::find(standings.begin(), standings.end(), player);
    if (at != standings.end() && at - standings.begin() >= rows && !shown.empty()) shown.back() = player;
    return shown;
}

// Creates the widgets once and keeps pointers to them in league_; most texts start empty because
// RefreshLeague() fills them. Registering that refresh at the end is what lets ShowLeague() bring
// the screen up to date before it appears.
engine::Node* MenuUI::BuildLeague() {
    engine::Node* p = NewPanel("League");
    Header(p, "DÜNYA ŞAMPİYONASI", [this] { ShowMain(); });

    // The season's path.
    // The cards keep their places around the screen's middle: on screens wider than 16:9 the spare
    // width falls to both sides instead of all to the right.
    engine::Node* path = &Middle(Card(p, "Path", 60, 150, kPathW, 190, &UiKit::Cyan)->Rect())->GetNode();
    league_.line = Label(path, "", 40, UiKit::Cyan, 36, 22, kPathW - 72, 56);
    // circles and numbers are filled in step, so index i in both means the same race. The position
    // and size given here are placeholders that RefreshLeague() replaces for each circle in use.
    for (int i = 0; i < kMaxCircles; ++i) {
        engine::Image* c = UiKit::Img(path, "C" + std::to_string(i), TL, {0, -130}, {80, 80}, kWhite, UiKit::Circle());
        engine::Label* n = UiKit::Txt(&c->GetNode(), "N", std::to_string(i + 1), 30,
                                      engine::TextAlign::MiddleCenter, kWhite, CC, {0, 0}, {80, 80});
        league_.circles.push_back(c);
        league_.numbers.push_back(n);
    }

    // The standings.
    engine::Node* table = &Middle(Card(p, "Table", 60, 360, kTableW, 680)->Rect())->GetNode();
    // Headings and row cells share these left edges, so a column moves as a whole. Adding one also
    // means extending heads, both loops over 4 and the row's cells.
    const float cols[] = {40, 170, 640, 900};
    const char* heads[] = {"SIRA", "SÜRÜCÜ", "SON YARIŞ", "PUAN"};
    // Each heading's box ends where the next column starts, so a long translation shrinks instead of
    // running into its neighbour.
    for (int c = 0; c < 4; ++c)
        Shrink(Label(table, heads[c], 26, Dim, cols[c], 24, (c < 3 ? cols[c + 1] : kTableW) - cols[c] - 16, 40), 18);
    // Ten rows must match the 10 that RefreshLeague() passes to StandingsRows(). The last starts
    // at 78 + 9 * 58 = 600 and is 54 high, so it ends at 654 inside the 680 high card.
    for (int k = 0; k < 10; ++k) {
        LeagueRow row;
        const float y = 78 + float(k) * 58;
        row.bg = UiKit::Img(table, "Row" + std::to_string(k), TL, {16, -y}, {kTableW - 32, 54}, kWhite);
        for (int c = 0; c < 4; ++c)
            row.cells[size_t(c)] = Label(table, "", 32, kWhite, cols[c], y + 4, c == 1 ? 460 : 240, 46);
        league_.rows.push_back(row);
    }

    // The next race, or the season's end.
    const Color accent = UiKit::Accent;
    engine::Node* next = &Middle(Card(p, "NextCard", 1180, 360, kNextW, 680, &accent)->Rect())->GetNode();
    league_.nextHead = Label(next, "", 30, UiKit::Accent, 32, 24, kNextW - 64, 40);
    league_.nextName = Label(next, "", 50, kWhite, 32, 66, kNextW - 64, 66);
    Squeeze(league_.nextName, 30);
    league_.pic = StagePic(next, {32, -144}, {kNextW - 64, 250}, 14);
    // The three tiles hang under one group so that a single toggle hides them at the season's end.
    league_.tiles = Group(next, "Tiles");
    // Three equal tiles with two gaps of 16 fill the card's inner width: (616 - 32) / 3, about
    // 194.7 each.
    const float tw = (kNextW - 64 - 2 * 16) / 3;
    league_.laps = Tile(league_.tiles, "TUR", 32, 410, tw, 110, 40);
    league_.tod = Tile(league_.tiles, "ZAMAN", 32 + tw + 16, 410, tw, 110, 30);
    league_.diff = Tile(league_.tiles, "ZORLUK", 32 + 2 * (tw + 16), 410, tw, 110, 30);
    // Shares its area with the stage picture. RefreshLeague() shows one or the other, never both.
    league_.message = Label(next, "", 30, kWhite, 32, 160, kNextW - 64, 200, engine::TextAlign::UpperLeft,
                            engine::FontStyle::Regular);
    league_.after = Label(next, "", 26, Dim, 32, 536, kNextW - 64, 36, engine::TextAlign::MiddleLeft,
                          engine::FontStyle::Regular);
    // The season's state is read at the press, not when the button is built, so one button serves
    // both cases. After NewSeason() the screen has to go through ShowLeague() again, otherwise it
    // would keep showing the finished season. With no onStartLeague callback set, a press during a
    // season does nothing.
    league_.button = Btn(next, "YARIŞA BAŞLA", 32, 586, kNextW - 64, 78, [this] {
        if (League::SeasonOver()) {
            League::NewSeason();
            ShowLeague();
        } else if (onStartLeague) {
            onStartLeague();
        }
    });
    refreshLeague.push_back([this] { RefreshLeague(); });
    return p;
}

// Rewrites the whole screen from League's current state. Both the running and the finished branch
// set the visibility of every part they differ in, so the screen can switch either way between
// refreshes.
void MenuUI::RefreshLeague() {
    RefreshTopInfo();
    const int season = League::Season(), index = League::RaceIndex(), count = League::RaceCount();
    const bool over = League::SeasonOver();
    const int rank = League::PlayerRank();
    SetText(league_.line, SeasonLine(season, index, count, rank));

    const int n = std::min(count, kMaxCircles);
    // A circle takes 80% of its share of 1500, at most 86. Ten races would give 120 and are capped
    // to 86; 20 races give 60; 32 give 37.5.
    const float d = std::min(1500.0f / float(n) * 0.8f, 86.0f);
    // -1 matches no circle, so a finished season has no current race marked.
    const int current = over ? -1 : std::min(index, count - 1);
    for (int i = 0; i < kMaxCircles; ++i) {
        engine::Image* c = league_.circles[size_t(i)];
        engine::Label* num = league_.numbers[size_t(i)];
        Toggle(&c->GetNode(), i < n);
        if (i >= n) continue;
        engine::UiRect* r = c->Rect();
        // Anchors and pivot go to the top left corner because the offset below is measured from
        // there.
        r->anchorMin = r->anchorMax = r->pivot = {0, 1};
        r->sizeDelta = {d, d};
        // Each circle is centred in its slot of the card's width, and d / 2 turns the centre into
        // a left edge: the first of ten lands at 90 - 43 = 47. The vertical term centres smaller
        // circles in the same 86 high band, so with d = 60 the top is at 99 and the middle stays
        // at 129.
        r->offset = {(float(i) + 0.5f) / float(n) * kPathW - d / 2, -(86 + (86 - d) / 2)};
        num->Rect()->sizeDelta = {d, d};
        // The number scales with its circle: 86 gives size 36, 60 gives 25.
        num->fontSize = int(std::nearbyint(0.42f * d));
        const bool done = i < index, now = i == current;
        c->color = done ? UiKit::Accent : now ? kWhite : Color{1, 1, 1, 0.16f};
        num->color = done ? kWhite : now ? kDark : Color{1, 1, 1, 0.65f};
        // The current race has a dark number on a white circle, where the outline is made fully
        // transparent; the white numbers keep it at half strength.
        if (auto* o = num->GetNode().GetComponent<engine::Outline>()) o->effectColor.a = now ? 0 : 0.5f;
    }

    const int player = League::PlayerIndex();
    const std::vector<int> standings = League::Standings();
    const std::vector<int> rows = StandingsRows(standings, player, 10);
    for (size_t k = 0; k < league_.rows.size(); ++k) {
        LeagueRow& row = league_.rows[k];
        const bool has = k < rows.size();
        Toggle(&row.bg->GetNode(), has);
        for (engine::Label* l : row.cells) Toggle(&l->GetNode(), has);
        if (!has) continue;
        const int driver = rows[k];
        // The place comes from the full standings, not from k, because the last row may hold a
        // player who ranks lower: a 12th placed player shows "12." in the tenth row. The search
        // always succeeds, since rows only holds drivers taken from standings.
        const int pos = int(std::find(standings.begin(), standings.end(), driver) - standings.begin()) + 1;
        const int last = League::LastPlace(driver);
        const bool me = driver == player;
        SetText(row.cells[0], std::to_string(pos) + ".");
        SetText(row.cells[1], me ? Profile::PlayerName() : League::NameOf(driver));
        // Zero or less means there is no last place to show, and the cell gets a dash.
        SetText(row.cells[2], last > 0 ? std::to_string(last) + ". sıra" : "-");
        SetText(row.cells[3], std::to_string(League::Points(driver)) + " P");
        const Color text = me ? UiKit::Accent : kWhite;
        for (engine::Label* l : row.cells) l->color = text;
        // The player's row gets a stronger accent tint; the others alternate between two faint
        // whites so that the lines are easier to follow.
        row.bg->color = me ? Color{UiKit::Accent.r, UiKit::Accent.g, UiKit::Accent.b, 0.28f}
                           : Color{1, 1, 1, k % 2 == 0 ? 0.09f : 0.04f};
    }

    engine::Label* buttonLabel = nullptr;
    if (engine::Node* l = league_.button->GetNode().Find("Label")) buttonLabel = l->GetComponent<engine::Label>();
    if (!over) {
        const League::Race race = League::GetRace(index);
        // The race's stage number passes through Clamp() before the lookup, here and for the
        // following race below.
        const StageDef& stage = Stages::At(Stages::Clamp(race.stage));
        SetText(league_.nextHead, "SIRADAKİ YARIŞ  " + std::to_string(index + 1) + " / " + std::to_string(count));
        SetText(league_.nextName, std::string(stage.name));
        Toggle(&league_.pic.bg->GetNode(), true);
        SetStagePic(league_.pic, stage.id);
        Toggle(league_.tiles, true);
        SetText(league_.laps, std::to_string(race.laps));
        SetText(league_.tod, std::string(TimeOfDay::At(race.timeOfDay).name));
        SetText(league_.diff, DifficultyName(race.difficulty));
        Toggle(&league_.message->GetNode(), false);
        std::string after;
        // The check keeps GetRace() from being asked for a race past the last one. In the final
        // race the text is therefore empty, which also clears what an earlier refresh wrote.
        if (index + 1 < count)
            after = "SONRAKİ:  " + std::string(Stages::At(Stages::Clamp(League::GetRace(index + 1).stage)).name);
        Toggle(&league_.after->GetNode(), true);
        SetText(league_.after, after);
        SetText(buttonLabel, "YARIŞA BAŞLA");
    } else {
        SetText(league_.nextHead, "SEZON BİTTİ");
        SetText(league_.nextName, std::to_string(rank) + ". SIRADA BİTİRDİN");
        Toggle(&league_.pic.bg->GetNode(), false);
        Toggle(league_.tiles, false);
        Toggle(&league_.after->GetNode(), false);
        Toggle(&league_.message->GetNode(), true);
        SetText(league_.message, rank == 1 ? "Şampiyon oldun! Yeni araçlar için şampiyonluk sayacın arttı."
                                           : "İlk sırada bitirirsen şampiyonluk kazanırsın.");
        SetText(buttonLabel, "YENİ SEZON");
    }
}

// The three steps are groups laid over the same box, and leagueStep picks the one that shows: 0
// overview, 1 confirmation, 2 settings. The step buttons only change leagueStep and call
// RefreshLeagueMenu(), which does the switching and rewrites the shared status and detail lines.
engine::Node* MenuUI::BuildLeagueMenu() {
    engine::Node* p = NewPanel("LeagueMenu");
    Header(p, "DÜNYA ŞAMPİYONASI", [this] { ShowMain(); });
    const float w = 1000, h = 620, x = (1920 - w) / 2, y = 260;
    engine::Node* box = &Middle(Card(p, "Box", x, y, w, h, &UiKit::Cyan)->Rect())->GetNode();
    leagueMenu_.status = Label(box, "", 48, kWhite, 48, 40, w - 96, 70, engine::TextAlign::MiddleCenter);
    Squeeze(leagueMenu_.status, 30);
    leagueMenu_.detail = Label(box, "", 28, Dim, 48, 116, w - 96, 80, engine::TextAlign::UpperCenter,
                               engine::FontStyle::Regular);
    Squeeze(leagueMenu_.detail, 20);

    const float bw = 520, bx = (w - bw) / 2;
    engine::Node* overview = leagueMenu_.steps[0] = Group(box, "Overview");
    leagueMenu_.cont = Btn(overview, "DEVAM ET", bx, 260, bw, 96, [this] { ShowLeague(); });
    Sel(leagueMenu_.cont, true);
    Btn(overview, "YENİ OYUN", bx, 380, bw, 96, [this] {
        // Confirmation is asked only when there is progress to lose. A finished season, or one
        // with no race run yet, goes straight to the settings.
        leagueStep = (League::SeasonOver() || League::RaceIndex() == 0) ? 2 : 1;
        RefreshLeagueMenu();
    });

    engine::Node* confirm = leagueMenu_.steps[1] = Group(box, "Confirm");
    // Nothing is discarded here: the old season stays until the start button of the settings step
    // calls NewSeason(), so leaving the settings still keeps it.
    Sel(Btn(confirm, "EVET, YENİ OYUN", bx, 260, bw, 96, [this] {
            leagueStep = 2;
            RefreshLeagueMenu();
        }),
        true);
    Btn(confirm, "HAYIR, GERİ DÖN", bx, 380, bw, 96, [this] {
        leagueStep = 0;
        RefreshLeagueMenu();
    });

    engine::Node* setup = leagueMenu_.steps[2] = Group(box, "Setup");
    auto noSettings = [] {};
    // Difficulty is clamped here, so stepping stops at either end instead of wrapping. The two
    // counts below pass their new value to League's setters without a limit of their own.
    Opt(setup, "ZORLUK", 60, 220, w - 120, [] { return DifficultyName(League::Difficulty()); },
        [](int d) { League::SetDifficulty(std::clamp(League::Difficulty() + d, 0, 2)); }, refreshLeagueMenu, true,
        noSettings);
    Opt(setup, "RAKİP SAYISI", 60, 310, w - 120, [] { return std::to_string(League::PendingOpponents()); },
        [](int d) { League::SetPendingOpponents(League::PendingOpponents() + d); }, refreshLeagueMenu, true,
        noSettings);
    Opt(setup, "YARIŞ SAYISI", 60, 400, w - 120, [] { return std::to_string(League::PendingRaces()); },
        [](int d) { League::SetPendingRaces(League::PendingRaces() + d); }, refreshLeagueMenu, true, noSettings);
    // The new season must exist before ShowLeague(), whose refresh reads the season, race and
    // standings from League.
    Sel(Btn(setup, "BAŞLA", bx, 500, bw, 96, [this] {
            League::NewSeason();
            ShowLeague();
        }),
        true);
    refreshLeagueMenu.push_back([this] { RefreshLeagueMenu(); });
    return p;
}

void MenuUI::RefreshLeagueMenu() {
    RefreshTopInfo();
    const bool over = League::SeasonOver();
    // With no race run there is nothing to continue or confirm, so any requested step becomes the
    // settings. This also catches the 0 that ShowLeagueEntry() sets.
    if (!over && League::RaceIndex() == 0) leagueStep = 2;
    leagueStep = std::clamp(leagueStep, 0, 2);
    for (int i = 0; i < 3; ++i) Toggle(leagueMenu_.steps[size_t(i)], i == leagueStep);
    // Once the season is over the same button still opens the championship screen, but there it
    // leads to the final standings, so its label changes.
    if (engine::Node* l = leagueMenu_.cont->GetNode().Find("Label"))
        SetText(l->GetComponent<engine::Label>(), over ? "SIRALAMA" : "DEVAM ET");
    const int rank = League::PlayerRank();
    switch (leagueStep) {
        case 0:
            SetText(leagueMenu_.status, over ? "SEZON BİTTİ"
                                             : "YARIŞ " + std::to_string(League::RaceIndex() + 1) + " / " +
                                                   std::to_string(League::RaceCount()));
            SetText(leagueMenu_.detail, over ? "Sıralaman " + std::to_string(rank) + ".  Yeni bir oyun başlatabilirsin."
                                             : "Genel sıran " + std::to_string(rank) + ".  Sezon devam ediyor.");
            break;
        case 1:
            SetText(leagueMenu_.status, "ÖNCEKİ OYUN İPTAL EDİLSİN Mİ?");
            SetText(leagueMenu_.detail, "Yarıda kalan sezon silinir. Puanların ve açtığın arabalar kalır.");
            break;
        default:
            SetText(leagueMenu_.status, "YENİ OYUN AYARLARI");
            SetText(leagueMenu_.detail, "Zorluk ve rakip sayısını seç, sonra başla.");
            break;
    }
}

// The refresh runs before Show(), so the panel does not appear with the texts of its last visit.
void MenuUI::ShowLeague() {
    RunAll(refreshLeague);
    Show(leagueP, "league", true);
}

// Starts at the overview whatever step was left open last time. leagueStep must be set before the
// refresh, which reads it to choose the visible group.
void MenuUI::ShowLeagueEntry() {
    leagueStep = 0;
    RunAll(refreshLeagueMenu);
    Show(leagueMenuP, "leaguemenu", true);
}

// Opens the same panel past the overview, with the same choice between confirmation and settings
// as the overview's new-game button. The two conditions need to stay alike.
void MenuUI::ShowLeagueNew() {
    leagueStep = (League::SeasonOver() || League::RaceIndex() == 0) ? 2 : 1;
    RunAll(refreshLeagueMenu);
    Show(leagueMenuP, "leaguemenu", true);
}
