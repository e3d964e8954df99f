// The records screen (each stage's eight best laps, stepped through the catalogue) and the career
// screen (nine figures, the cups, the favourite car and the chart of finishing places).
#include <algorithm>
#include <fmt/format.h>

#include "common/race_time.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"
#include "world/stages.h"

using engine::Color;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGold{1.0f, 0.82f, 0.2f, 1}, kSilver{0.82f, 0.85f, 0.92f, 1}, kBronze{0.82f, 0.52f, 0.28f, 1};
// The height ChartBar gives the fullest bar. RefreshCareer scales it to the room the card really
// has.
constexpr float kChartH = 560;

// Skips missing labels and unchanged texts, so a refresh only touches what differs.
void SetText(engine::Label* l, const std::string& t) {
    if (l && l->text != t) l->SetText(t);
}

}  // namespace

// Integer division drops the fraction: 2 wins in 3 races give 200 / 3 = 66, shown as "66%". No
// races give a dash instead of a division by zero.
std::string MenuUI::WinRate(int races, int wins) {
    return races <= 0 ? "-" : std::to_string(wins * 100 / races) + "%";
}

// One decimal, divided as doubles: places adding up to 7 over 3 races give "2.3". Nothing counted
// gives a dash.
std::string MenuUI::AveragePlace(int placeSum, int counted) {
    return counted <= 0 ? "-" : fmt::format("{:.1f}", double(placeSum) / double(counted));
}

// Whole hours and minutes, with leftover seconds dropped: 7384 seconds give "2 SA 3 DK". Negative
// input counts as 0.
std::string MenuUI::DriveHours(float seconds) {
    const long total = long(std::max(0.0f, seconds));
    return std::to_string(total / 3600) + " SA " + std::to_string(total % 3600 / 60) + " DK";
}

// The comparison is strict and starts from 0, so a car never raced cannot win, and on a tie the
// one earlier in the roster stays. The loop must go by reference, because best points into the
// roster after the loop has ended.
std::string MenuUI::FavouriteCar() {
    const CarDef* best = nullptr;
    int most = 0;
    for (const CarDef& c : Roster::All) {
        int n = Profile::CarRaces(c.id);
        if (n > most) {
            most = n;
            best = &c;
        }
    }
    return best ? std::string(best->name) + "  (" + std::to_string(most) + ")" : "-";
}

// Lays out the stage card and the table with empty texts and registers RefreshScores, which fills
// them. The arrows change scoreStage and run the same refresh without showing the panel again.
engine::Node* MenuUI::BuildScores() {
    engine::Node* p = NewPanel("Scores");
    Header(p, "REKORLAR", [this] { ShowMain(); });
    const float lw = 760;
    engine::Node* stage = &Card(p, "Stage", 60, 150, lw, 880)->GetNode();
    scores_.pic = StagePic(stage, {30, -30}, {lw - 60, 400}, 16);
    scores_.name = Label(stage, "", 48, kWhite, 30, 450, lw - 60, 64);
    Squeeze(scores_.name, 28);
    scores_.sub = Label(stage, "", 28, Dim, 30, 520, lw - 60, 40, engine::TextAlign::MiddleLeft,
                        engine::FontStyle::Regular);
    scores_.desc = Label(stage, "", 28, Dim, 30, 570, lw - 60, 150, engine::TextAlign::UpperLeft,
                         engine::FontStyle::Regular);
    Squeeze(scores_.desc, 20);
    const int count = Stages::Count;
    Btn(stage, "<", 30, 760, 150, 90, [this, count] {
        // Adds count - 1 instead of subtracting 1, since the remainder of a negative number is
        // negative in C++. With 10 stages, 0 steps back to 9 % 10 = 9.
        scoreStage = (scoreStage + count - 1) % count;
        RunAll(refreshScores);
    });
    Btn(stage, ">", lw - 180, 760, 150, 90, [this, count] {
        scoreStage = (scoreStage + 1) % count;
        RunAll(refreshScores);
    });
    scores_.counter = Label(stage, "", 36, UiKit::Accent, 200, 770, lw - 400, 70, engine::TextAlign::MiddleCenter);

    // The table takes what the stage card leaves: it starts at 60 + 760 + 20 = 840 and is 1920 -
    // 60 - 840 = 1020 wide.
    const float tx = 60 + lw + 20, tw = 1920 - 60 - tx;
    engine::Node* table = &Card(p, "Table", tx, 150, tw, 880)->GetNode();
    const float cols[] = {40, 180, tw - 300};
    const char* heads[] = {"SIRA", "SÜRÜCÜ", "EN İYİ TUR"};
    // A heading reaches to the next column less a gap of 16, and the last one to the table's edge.
    // With columns at 40, 180 and 720 the widths are 124, 524 and 284.
    for (int c = 0; c < 3; ++c)
        Shrink(Label(table, heads[c], 28, UiKit::Cyan, cols[c], 30, (c < 2 ? cols[c + 1] : tw) - cols[c] - 16, 44), 20);
    for (int k = 0; k < Profile::MaxScores; ++k) {
        // Rows are 86 high at a step of 94, which leaves 8 between them.
        const float y = 100 + float(k) * 94;
        ScoreRow row;
        row.bg = UiKit::Img(table, "Row" + std::to_string(k), TL, {16, -y}, {tw - 32, 86},
                            {1, 1, 1, k % 2 == 0 ? 0.08f : 0.03f});
        // The rank is written once here; a refresh changes only the text of the other two cells.
        row.cells[0] = Label(table, std::to_string(k + 1) + ".", 36, kWhite, cols[0], y + 14, 120, 58);
        row.cells[1] = Label(table, "-", 36, kWhite, cols[1], y + 14, tw - 520, 58);
        row.cells[2] = Label(table, "-", 36, kWhite, cols[2], y + 14, 260, 58);
        scores_.rows.push_back(row);
    }
    refreshScores.push_back([this] { RefreshScores(); });
    return p;
}

void MenuUI::RefreshScores() {
    RefreshTopInfo();
    // Clamped before the lookup, so an index set elsewhere cannot run past the catalogue.
    scoreStage = Stages::Clamp(scoreStage);
    const StageDef& s = Stages::At(scoreStage);
    SetStagePic(scores_.pic, s.id);
    SetText(scores_.name, std::string(s.name));
    SetText(scores_.sub, StageLength(s.id) + "   ·   " + std::string(Surface(s.id)));
    SetText(scores_.desc, std::string(s.description));
    SetText(scores_.counter, std::to_string(scoreStage + 1) + " / " + std::to_string(Stages::Count));
    const std::vector<Profile::Score> laps = Profile::Scores(s.id);
    for (size_t k = 0; k < scores_.rows.size(); ++k) {
        ScoreRow& row = scores_.rows[k];
        // A stage can have fewer laps than the table has rows; the remaining rows fall back to
        // dashes, which also clears what the previous stage left there.
        const bool has = k < laps.size();
        SetText(row.cells[1], has ? laps[k].name : "-");
        SetText(row.cells[2], has ? FormatRaceTime(laps[k].time) : "-");
        // Only a first row that holds a lap is highlighted. The colour is set on every refresh, so
        // the highlight goes when a stage without laps is shown.
        const Color c = (k == 0 && has) ? UiKit::Accent : kWhite;
        for (engine::Label* l : row.cells) l->color = c;
    }
}

// Builds nine figure tiles on the left, and cups, favourite car and chart on the right. All values
// are placeholders until RefreshCareer runs.
engine::Node* MenuUI::BuildCareer() {
    engine::Node* p = NewPanel("Career");
    Header(p, "KARİYER", [this] { ShowMain(); });
    // The order must match the values array in RefreshCareer, which is paired with these by index
    // alone.
    static constexpr const char* captions[] = {"TOPLAM YARIŞ", "GALİBİYET",     "GALİBİYET ORANI",
                                               "ORTALAMA SIRA", "EN İYİ SIRA",  "ŞAMPİYONLUK",
                                               "TOPLAM PUAN",   "AKROBASİ PUANI", "TOPLAM SÜRÜŞ SÜRESİ"};
    const float tw = 340, th = 170, gap = 18;
    // The remainder gives the column and the integer quotient the row: tile 5 lands in column 2,
    // row 1, at x 776 and y 338. The last tile gets a smaller font because its hours and minutes
    // make a longer text.
    for (int i = 0; i < 9; ++i)
        career_.values[size_t(i)] = Tile(p, captions[i], 60 + float(i % 3) * (tw + gap),
                                         150 + float(i / 3) * (th + gap), tw, th, i == 8 ? 44 : 64);

    // The right side starts at 60 + 3 * 358 + 10 = 1144 and is 716 wide. Podium and favourite car
    // take half each, less 9, which leaves a gap of 18.
    const float rx = 60 + 3 * (tw + gap) + 10, rw = 1920 - 60 - rx;
    engine::Node* podium = &Card(p, "Podium", rx, 150, rw * 0.5f - 9, 250)->GetNode();
    Label(podium, "PODYUM", 26, Dim, 24, 14, 300, 34);
    const Color cups[] = {kGold, kSilver, kBronze};
    const char* cupNames[] = {"ALTIN", "GÜMÜŞ", "BRONZ"};
    const float cw = (rw * 0.5f - 9 - 48) / 3;
    for (int i = 0; i < 3; ++i) {
        const float cx = 24 + float(i) * cw;
        UiKit::Img(podium, std::string("Cup") + char('1' + i), TL, {cx + cw / 2 - 32, -60}, {64, 64}, cups[i],
                   UiKit::CupSprite());
        career_.cups[size_t(i)] =
            Label(podium, "0", 40, kWhite, cx, 130, cw, 50, engine::TextAlign::MiddleCenter);
        Label(podium, cupNames[i], 22, Dim, cx, 184, cw, 34, engine::TextAlign::MiddleCenter,
              engine::FontStyle::Regular);
    }
    engine::Node* fav = &Card(p, "Fav", rx + rw * 0.5f + 9, 150, rw * 0.5f - 9, 250)->GetNode();
    Squeeze(Label(fav, "EN ÇOK KULLANILAN ARAÇ", 26, Dim, 24, 14, rw * 0.5f - 57, 34), 18);
    career_.fav = Label(fav, "-", 36, kWhite, 24, 90, rw * 0.5f - 57, 120, engine::TextAlign::MiddleLeft);
    Squeeze(career_.fav, 22);

    engine::Node* chart = &Card(p, "Chart", rx, 418, rw, 1030 - 418)->GetNode();
    Label(chart, "BİTİRİŞ SIRALARI", 28, UiKit::Cyan, 24, 14, rw - 48, 40);
    // The base line is measured from the top for the place numbers: 612 - 44 = 568 in a card 612
    // high. The bars measure the same line from the bottom, as 44.
    const float bw = (rw - 48) / 10, base = 1030 - 418 - 44;
    for (int i = 0; i < 10; ++i) {
        const float x = 24 + float(i) * bw;
        const Color c = i == 0 ? kGold : i == 1 ? kSilver : i == 2 ? kBronze : UiKit::Accent;
        engine::Image* bar = UiKit::Img(chart, "Bar" + std::to_string(i), {0, 0}, {x + bw * 0.2f, 44}, {bw * 0.6f, 4}, c);
        // With the pivot at the bottom left, a change of height makes the bar grow upwards from
        // the base line.
        bar->Rect()->pivot = {0, 0};
        career_.bars[size_t(i)] = bar;
        career_.counts[size_t(i)] = UiKit::Txt(chart, "Count" + std::to_string(i), "", 24,
                                               engine::TextAlign::MiddleCenter, kWhite, {0, 0}, {x, 52}, {bw, 30});
        career_.counts[size_t(i)]->Rect()->pivot = {0, 0};
        Label(chart, i == 9 ? "10+" : std::to_string(i + 1), 22, Dim, x, base + 6, bw, 30,
              engine::TextAlign::MiddleCenter, engine::FontStyle::Regular);
    }
    career_.chartBase = 44;
    career_.chartArea = base - 44 - 90;  // below the title, with room for the count over the tallest bar
    refreshCareer.push_back([this] { RefreshCareer(); });
    return p;
}

// An empty place keeps a stub of 4 and any finish gets at least 8, so the two can be told apart.
// Otherwise the height is proportional: 2 finishes against a maximum of 5 give 2 * 560 / 5 = 224.
float MenuUI::ChartBar(int count, int most) {
    if (count <= 0) return 4;
    return std::max(8.0f, float(count) * kChartH / float(std::max(1, most)));
}

void MenuUI::RefreshCareer() {
    RefreshTopInfo();
    const int races = Profile::Races(), wins = Profile::Wins();
    // The maximum starts at 1, so a career without finishes still has a valid scale.
    int counted = 0, most = 1;
    std::array<int, 10> places{};
    for (int i = 0; i < 10; ++i) {
        // Places count from 1, the array from 0.
        places[size_t(i)] = Profile::PlaceCount(i + 1);
        counted += places[size_t(i)];
        most = std::max(most, places[size_t(i)]);
    }
    const int best = Profile::BestPlace();
    // In the order of the captions in BuildCareer. The average divides by the finishes counted
    // above, not by the number of races.
    const std::string values[] = {std::to_string(races),
                                  std::to_string(wins),
                                  WinRate(races, wins),
                                  AveragePlace(Profile::PlaceSum(), counted),
                                  best > 0 ? std::to_string(best) + "." : "-",
                                  std::to_string(Profile::LeagueTitles()),
                                  std::to_string(Profile::Points()),
                                  std::to_string(Profile::StuntPoints()),
                                  DriveHours(Profile::DriveTime())};
    for (int i = 0; i < 9; ++i) SetText(career_.values[size_t(i)], values[i]);
    for (int i = 0; i < 3; ++i) SetText(career_.cups[size_t(i)], std::to_string(Profile::Cups(i + 1)));
    SetText(career_.fav, FavouriteCar());
    // The chart leaves room for the counts and the title above its tallest bar.
    const float scale = (career_.chartArea > 0 ? career_.chartArea : kChartH) / kChartH;
    for (int i = 0; i < 10; ++i) {
        const float h = ChartBar(places[size_t(i)], most) * scale;
        career_.bars[size_t(i)]->Rect()->sizeDelta.y = h;
        engine::UiRect* c = career_.counts[size_t(i)]->Rect();
        // The count rides 4 above its bar. Over the tallest one that is 44 + 434 + 4 = 482 from
        // the bottom, and its 30 units still end below the title.
        c->offset.y = career_.chartBase + h + 4;
        SetText(career_.counts[size_t(i)], places[size_t(i)] > 0 ? std::to_string(places[size_t(i)]) : "");
    }
}

void MenuUI::ShowCareer() {
    // Refreshed before it is shown, so the panel does not open with old figures.
    RunAll(refreshCareer);
    Show(careerP, "career", true);
}

void MenuUI::ShowScores() {
    RunAll(refreshScores);
    Show(scoresP, "scores", true);
}
