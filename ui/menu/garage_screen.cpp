// The garage: the car list, the show card over the 3D car, the feature bars and the paint shop; the
// daily trial races of locked cars for a rewarded ad, and the paint ads that add stunt points towards
// the paints' thresholds.
#include "ui/menu/garage_screen.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>

#include "ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"

using engine::Color;
using engine::Vec2;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kCurrentRow{0.2f, 0.12f, 0.06f, 0.96f};
constexpr Color kOtherEdge{1, 1, 1, 0.12f};
constexpr Color kLockedEdge{1, 0.25f, 0.2f, 0.7f};
constexpr Color kLockedState{1, 0.45f, 0.4f, 1};
constexpr Color kLockedHint{1, 0.55f, 0.4f, 1};
constexpr std::string_view kHint = "Sayılı renkler akrobasi puanı yeterince birikince açılır.";
constexpr std::string_view kNotReady = "REKLAM HAZIR DEĞİL";
constexpr std::string_view kNoneToday = "BUGÜNLÜK HAK BİTTİ";

// Lets the layout below give y as a distance down from the top; the UI's own y grows upwards.
Vec2 At(float x, float y) { return {x, -y}; }

engine::Image* Rounded(engine::Node* p, const std::string& name, float x, float y, float w, float h, Color c) {
    engine::Image* img = UiKit::Img(p, name, MenuWidgets::TL, At(x, y), {w, h}, c, UiKit::Rounded());
    img->type = engine::ImageType::Sliced;
    return img;
}

// Gives null for a null button or one without a "Label" child, so SetLabel can be called on
// either.
engine::Label* LabelOf(engine::Button* b) {
    engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
    return n ? n->GetComponent<engine::Label>() : nullptr;
}

void SetLabel(engine::Button* b, const std::string& text) {
    if (engine::Label* l = LabelOf(b)) l->SetText(text);
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }


}  // namespace

// The rules.

std::array<float, 5> Garage::Bars(const CarDef& c) {
    // Each value is divided by what counts as a full bar, then clamped to 0..1: a top speed of 120
    // gives 0.75, and 160 or more gives 1. Acceleration is torque against mass, so the mass must
    // not be 0. Steering is scaled by a further 0.8, so 1.2 fills 80% and 1.5 the whole bar. The
    // order must match the captions in BuildGarageFeatures.
    auto f = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {f(c.topSpeed / 160), f(c.torque * 1300 / c.mass / 1.5f), f(c.grip / 1.3f), f(c.brake / 1.35f),
            f(c.steer / 1.2f * 0.8f)};
}

int Garage::Percent(float fraction) {
    // Half to even, whatever rounding mode the process was left in.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // nearbyint follows the rounding mode set above: 0.125 becomes 12.5 and then 12, while 0.375
    // becomes 37.5 and then 38. The caller's mode is put back afterwards.
    const int v = int(std::nearbyint(double(fraction) * 100));
    std::fesetround(saved);
    return v;
}

// Steps through the paints and the unpainted state, -1, as one ring. With 5 paints, one back from
// -1: at is 0, -1 % 6 + 6 = 5, and 5 - 1 gives paint 4. One on from 4: at is 5, 6 % 6 = 0, and the
// result is -1.
int Garage::StepPaint(int index, int d, int count) {
    // The values -1 .. count - 1, shifted to 0 .. count for the modulo.
    const int n = count + 1;
    // An index outside the table is pulled to the nearest end before stepping.
    const int at = std::clamp(index, -1, count - 1) + 1;
    return ((at + d) % n + n) % n - 1;
}

// Scroll offset that puts the row's top 300 below the top of the list, held between 0 and the
// furthest scroll. Early rows therefore stay at offset 0, and a list shorter than its window does
// not scroll.
float Garage::ScrollFor(int index, int rows) {
    const float height = RowPitch * float(rows);
    return std::clamp(float(index) * RowPitch - 300, 0.0f, std::max(0.0f, height - ListH));
}

// The date is part of the key, so a new day starts from a missing key and nothing has to be reset.
std::string Garage::AdTriesKey(const CarDef& c) {
    return "adtrial." + std::string(c.id) + "." + Profile::DateText(Profile::Today());
}

// A missing key counts as no tries used; the result never goes below 0, even if the stored count
// exceeds the day's allowance.
int Garage::AdTriesLeft(const CarDef& c) {
    return std::max(0, DailyAdTries - engine::Engine::Current().prefs.GetInt(AdTriesKey(c), 0));
}

// Days since 1 January 1970, so two dates can be compared as plain numbers, across months and
// years too.
int Garage::Day() {
    return int(std::chrono::sys_days(Profile::Today()).time_since_epoch().count());
}

// Tells whether something drawn on "day" at time "at" needs drawing again: the date changed, or a
// deadline passed since. Drawn at 10 with a deadline of 13, it is current at 12 and stale at 13.
// Redrawn at 13 it is current again, because 13 < 13 is false, so a deadline causes one redraw and
// not one a frame.
bool Garage::Stale(int day, double at, double now, std::initializer_list<double> deadlines) {
    if (day != Day()) return true;
    for (double d : deadlines)
        if (at < d && d <= now) return true;
    return false;
}

int Garage::PaintCount(bool body) {
    return body ? int(CarController::BodyPaints.size()) : int(CarController::TrimPaints.size());
}

std::string Garage::PaintName(bool body, int index) {
    // Must come before the cast to size_t below, which would turn -1 into a huge index. Indexes
    // past the end wrap round the table.
    if (index < 0) return "ORİJİNAL";
    const auto name = body ? CarController::BodyPaints[size_t(index) % CarController::BodyPaints.size()].name
                           : CarController::TrimPaints[size_t(index) % CarController::TrimPaints.size()].name;
    return std::string(name);
}

Color Garage::PaintColor(bool body, int index) {
    // The same rule as in PaintName, so that a swatch and its name agree for any index.
    if (index < 0) return Unpainted;
    return body ? CarController::BodyPaints[size_t(index) % CarController::BodyPaints.size()].color
                : CarController::TrimPaints[size_t(index) % CarController::TrimPaints.size()].color;
}

// Building.

engine::Node* MenuUI::BuildGarage() {
    // Lays out the four parts of the panel and registers RefreshGarage. Texts that depend on the
    // car are created empty, and the refresher reaches them through the pointers the builders
    // store in "garage", so the builders have to run before it does.
    engine::Node* p = NewPanel("Garage");
    Header(p, "GARAJ & TAMİRHANE", [this] { ShowMain(); }, 0.5f);
    BuildGarageList(p);
    BuildGarageShow(p);
    BuildGarageFeatures(p);
    BuildGaragePaint(p);
    refreshGarage.push_back([this] { RefreshGarage(); });
    return p;
}

void MenuUI::BuildGarageList(engine::Node* p) {
    // A see-through area that catches the pointer, clips the rows and scrolls them up and down.
    engine::Image* view = UiKit::Img(p, "CarList", TL, At(80, 184), {480, Garage::ListH}, {0, 0, 0, 0},
                                     UiKit::White(), true);
    engine::Node* v = &view->GetNode();
    v->AddComponent<engine::Mask>()->showMaskGraphic = false;
    // The same height as ScrollFor computes; if one changes, the offset for the last cars no
    // longer fits the list.
    const float height = Garage::RowPitch * float(Roster::Count);
    engine::UiRect* content = UiKit::Rect(v, "Content", TL, {0, 0}, {480, height});
    auto* scroll = v->AddComponent<engine::ScrollView>();
    scroll->content = content;
    scroll->vertical = true;
    scroll->horizontal = false;
    scroll->scrollSensitivity = 40;
    garage.content = content;
    garage.list = scroll;

    // Rows are stored in roster order: RefreshGarage takes row i to be car i, and a tap passes the
    // same i to PickCar.
    garage.rows.clear();
    garage.rows.reserve(size_t(Roster::Count));
    for (int i = 0; i < Roster::Count; ++i) {
        const CarDef& c = Roster::All[size_t(i)];
        GarageParts::Row row;
        row.bg = Rounded(&content->GetNode(), "Car" + std::to_string(i), 0, Garage::RowPitch * float(i), 480,
                         Garage::RowH, CardCol);
        engine::Node* r = &row.bg->GetNode();
        row.edge = UiKit::Img(r, "Edge", TL, {0, 0}, {8, Garage::RowH}, kOtherEdge);
        engine::Label* num = UiKit::Txt(r, "Num", TwoDigits(i + 1), 30, engine::TextAlign::MiddleCenter, Dim, TL,
                                        At(18, 0), {64, Garage::RowH});
        Upright(num);
        row.name = UiKit::Txt(r, "Name", c.name, 32, engine::TextAlign::MiddleLeft, kWhite, TL, At(90, 10),
                              {380, 44});
        Squeeze(row.name, 20);
        row.state = UiKit::Txt(r, "State", "", 26, engine::TextAlign::MiddleLeft, UiKit::Cyan, TL, At(90, 52),
                               {380, 32});
        Tap(row.bg, [this, i] { PickCar(i); });
        garage.rows.push_back(row);
    }
}

void MenuUI::BuildGarageShow(engine::Node* p) {
    // Nearly clear, so that the car on the turntable shows through between the two bands.
    engine::Image* card = Card(p, "Show", 580, 184, 680, 832, nullptr, 0.2f);
    Middle(card->Rect());
    engine::Node* c = &card->GetNode();
    Rounded(c, "Top", 0, 0, 680, 170, {0.07f, 0.08f, 0.11f, 0.85f});
    Rounded(c, "Bottom", 0, 682, 680, 150, {0.07f, 0.08f, 0.11f, 0.9f});
    UiKit::Img(c, "Line", TL, {0, 0}, {680, 4}, UiKit::Accent);
    garage.idx = UiKit::Txt(c, "Idx", "", 26, engine::TextAlign::MiddleLeft, UiKit::Accent, TL, At(36, 20),
                            {620, 34});
    garage.name = UiKit::Txt(c, "Name", "", 56, engine::TextAlign::MiddleLeft, kWhite, TL, At(36, 52), {620, 70});
    Squeeze(garage.name, 30);
    garage.status = UiKit::Txt(c, "Status", "", 26, engine::TextAlign::UpperLeft, UiKit::Cyan, TL, At(36, 122),
                               {620, 40});
    Squeeze(garage.status, 16);
    // This button and the trial button below occupy the same rectangle. RefreshGarage shows
    // exactly one of them: this one for an unlocked car, the trial for a locked one.
    garage.select = UiKit::Primary(c, "SEÇ", TL, At(30, 712), {620, 90}, [this] { SelectCar(); }, 38);
    garage.trial = UiKit::Primary(c, "RASTGELE DENEME YARIŞI · BİR REKLAM", TL, At(30, 712), {620, 90},
                                  [this] { TrialRace(); }, 24);
    Squeeze(LabelOf(garage.trial), 14);
    garage.lockTitle = UiKit::Txt(c, "LockTitle", "KİLİTLİ", 90, engine::TextAlign::MiddleCenter, Garage::LockRed,
                                  TL, At(20, 250), {640, 120});
    Squeeze(garage.lockTitle, 48);
    garage.lockInfo = UiKit::Txt(c, "LockInfo", "", 32, engine::TextAlign::MiddleCenter, kWhite, TL, At(20, 380),
                                 {640, 200});
    Squeeze(garage.lockInfo, 18);
}

void MenuUI::BuildGarageFeatures(engine::Node* p) {
    const Color edge = UiKit::Accent;
    engine::Image* card = Card(p, "FeatCard", 1280, 184, 560, 410, &edge);
    Right(card->Rect());
    engine::Node* c = &card->GetNode();
    Squeeze(Label(c, "ÖZELLİKLER", 46, UiKit::Accent, 26, 16, 508, 56), 28);
    // In the order of the values from Garage::Bars; RefreshGarage fills both by the same index.
    static constexpr std::string_view kCaptions[] = {"SON HIZ", "HIZLANMA", "YOL TUTUŞ", "FREN", "KONTROL"};
    for (int k = 0; k < 5; ++k) {
        const float y = 78 + 66 * float(k);
        Squeeze(Label(c, kCaptions[k], 28, kWhite, 26, y, 300, 36), 18);
        garage.values[size_t(k)] = Label(c, "", 28, UiKit::Accent, 334, y, 200, 36, engine::TextAlign::MiddleRight);
        garage.values[size_t(k)]->GetNode().SetName("Value" + std::to_string(k));
        engine::Image* track = Rounded(c, "Track" + std::to_string(k), 26, y + 38, Garage::TrackW, 18, {1, 1, 1, 0.15f});
        // A child of its track, starting at the track's left edge, so setting its width alone
        // shows the value.
        garage.bars[size_t(k)] = Rounded(&track->GetNode(), "Bar", 0, 0, Garage::TrackW, 18, UiKit::Accent);
    }
}

void MenuUI::BuildGaragePaint(engine::Node* p) {
    const Color edge = UiKit::Cyan;
    engine::Image* card = Card(p, "PaintCard", 1280, 614, 560, 402, &edge);
    Right(card->Rect());
    engine::Node* c = &card->GetNode();
    Squeeze(Label(c, "BOYA ATÖLYESİ", 46, UiKit::Cyan, 26, 16, 508, 56), 28);
    // Makes one paint row, for the body or the trim. The buttons capture "this" and body by value,
    // because they are pressed long after this local function has gone.
    auto row = [this, c](bool body, float captionY, float y) {
        Label(c, body ? "GÖVDE" : "DETAY", 24, Dim, 26, captionY, 300, 28);
        Btn(c, "<", 26, y, 80, 64, [this, body] { ChangePaint(body, -1); }, 40)->GetNode().SetName(body ? "BodyPrev" : "TrimPrev");
        Btn(c, ">", 454, y, 80, 64, [this, body] { ChangePaint(body, +1); }, 40)->GetNode().SetName(body ? "BodyNext" : "TrimNext");
        engine::Image* swatch = Rounded(c, body ? "BodySwatch" : "TrimSwatch", 120, y + 2, 60, 60, Garage::Unpainted);
        engine::Label* name = UiKit::Txt(c, body ? "BodyName" : "TrimName", "", 28, engine::TextAlign::MiddleLeft,
                                         UiKit::Accent, TL, At(190, y), {260, 64});
        Squeeze(name, 16);
        (body ? garage.bodySwatch : garage.trimSwatch) = swatch;
        (body ? garage.bodyName : garage.trimName) = name;
    };
    row(true, 76, 106);
    row(false, 184, 214);
    garage.hint = UiKit::Txt(c, "Hint", kHint, 22, engine::TextAlign::UpperLeft, Dim, TL, At(26, 280), {508, 52},
                             engine::FontStyle::Regular);
    Squeeze(garage.hint, 14);
    // One button with two jobs, decided by SelectPaint at the press: it stores the previewed
    // paints, or offers an ad while one of them is locked.
    garage.paint = Btn(c, "SEÇ", 26, 336, 508, 56, [this] { SelectPaint(); }, 28);
    garage.paint->GetNode().SetName("PaintSelect");
    Squeeze(LabelOf(garage.paint), 14);
}

// Behaviour.

void MenuUI::ShowGarage() {
    // A stored car that the catalogue no longer has opens the garage on the first car; the profile
    // keeps what it stored.
    const std::string stored = Profile::SelectedCar();
    // Looked up only for the warning; the car to show comes from Roster::Selected().
    const auto known = std::find_if(Roster::All.begin(), Roster::All.end(),
                                    [&](const CarDef& c) { return c.id == stored; });
    if (known == Roster::All.end())
        engine::Log::Warn("GARAGE|selected car \"{}\" is not in the catalogue; showing {}", stored,
                          Roster::All[0].id);
    const CarDef& selected = Roster::Selected();
    garageIndex = 0;
    for (int i = 0; i < Roster::Count; ++i)
        if (Roster::All[size_t(i)].id == selected.id) garageIndex = i;
    // Has to follow the choice of garageIndex and precede the refresh, which draws the swatches
    // and the paint button from the previewed indexes.
    SyncPaintPreview();
    RunAll(refreshGarage);
    Show(garageP, "garage", true);
    GarageScrollToCurrent();
    ShowcaseNow();
}

// Loads the stored paints of the current car into prevBody and prevTrim. These are only a preview:
// ChangePaint alters them freely, SelectPaint stores them, and moving to another car drops
// whatever was not stored.
void MenuUI::SyncPaintPreview() {
    const CarDef& c = Cur();
    const int body = Profile::GetBodyPaint(c.id), trim = Profile::GetTrimPaint(c.id);
    // A stored index outside the tables is shown through their own wrap-around, said once here.
    auto fit = [&c](bool isBody, int v) {
        // With 5 paints a stored 7 is shown as 2 and a stored -3 as -1, which is what PaintName
        // and PaintColor make of them. Only the preview is corrected here, not the profile.
        const int n = Garage::PaintCount(isBody);
        if (v >= -1 && v < n) return v;
        const int shown = v < 0 ? -1 : v % n;
        engine::Log::Warn("GARAGE|{} paint {} of {} is outside the table; showing {}", isBody ? "body" : "trim", v,
                          c.id, shown);
        return shown;
    };
    prevBody = fit(true, body);
    prevTrim = fit(false, trim);
}

void MenuUI::GarageScrollToCurrent() {
    if (garage.list) garage.list->SetScrollOffset({0, Garage::ScrollFor(garageIndex, Roster::Count)});
}

// Passes the current car with its stored livery to the showcase. An index outside the table is
// wrapped for this call only, with a warning; the stored one is left alone.
void MenuUI::ShowcaseNow() {
    const CarDef& c = Cur();
    int livery = Profile::GetLivery(c.id);
    if (livery < 0 || livery >= CarController::LiveryCount()) {
        const int shown = car_paint::Wrap(livery, CarController::LiveryCount());
        engine::Log::Warn("GARAGE|livery {} of {} is outside the table; showing {}", livery, c.id, shown);
        livery = shown;
    }
    if (onShowcase) onShowcase(c, livery);
}

// Goes round at both ends, unlike PickCar, which clamps. The added Count handles a negative
// remainder: with 10 cars, -1 from the first gives -1 + 10 = 9, the last.
void MenuUI::ChangeCar(int d) {
    garageIndex = ((garageIndex + d) % Roster::Count + Roster::Count) % Roster::Count;
    SyncPaintPreview();
    RunAll(refreshGarage);
    ShowcaseNow();
}

void MenuUI::PickCar(int index) {
    garageIndex = std::clamp(index, 0, Roster::Count - 1);
    SyncPaintPreview();
    RunAll(refreshGarage);
    ShowcaseNow();
}

void MenuUI::ChangePaint(bool body, int d) {
    // A reference, so the step below changes the chosen preview index itself. The callback then
    // gets both indexes, though only one has moved.
    int& v = body ? prevBody : prevTrim;
    v = Garage::StepPaint(v, d, Garage::PaintCount(body));
    RunAll(refreshGarage);
    if (onPaint) onPaint(prevBody, prevTrim);
}

void MenuUI::SelectCar() {
    const CarDef& c = Cur();
    if (!c.IsUnlocked()) return;
    Profile::SetSelectedCar(c.id);
    RunAll(refreshGarage);
    RunAll(refreshLeague);
}

// Offers a rewarded ad for one race in a locked car. The try is counted when the ad was earned,
// not when the button is pressed, so a failed ad costs nothing.
void MenuUI::TrialRace() {
    const CarDef& c = Cur();
    if (Garage::AdTriesLeft(c) <= 0) return;
    // The id is copied because the ad ends later, when the player may be on another car; Cur() in
    // the callback could name the wrong one.
    const std::string id(c.id);
    engine::Weak<MenuUI> self = this;
    Ads::ShowRewarded([self, id](bool earned) {
        MenuUI* m = self.Get();
        const CarDef& car = Roster::Get(id);
        if (earned) {
            engine::Engine& e = engine::Engine::Current();
            // Writes the tries used including this one: of 3 with 1 used, 2 are left, and 3 + 1 -
            // 2 = 2. The key is made anew here, so an ad that ends after midnight counts for the
            // new day.
            e.prefs.SetInt(Garage::AdTriesKey(car), Garage::DailyAdTries + 1 - Garage::AdTriesLeft(car));
            // Written out before the race starts, so the used try does not hang on a later save.
            e.prefs.Flush();
            if (m) m->StartQuickRace(id);
            return;
        }
        if (!m) return;
        m->trialMsgUntil = m->GetEngine().time.realTime + Garage::MessageSeconds;
        RunAll(m->refreshGarage);
    });
}

// Stores both previewed paints if both are open; otherwise offers an ad for stunt points. The two
// are stored together, so a single locked one holds back the other.
void MenuUI::SelectPaint() {
    const CarDef& c = Cur();
    if (Profile::PaintCost(true, prevBody) > 0 || Profile::PaintCost(false, prevTrim) > 0) {
        if (Profile::PaintAdLeft() <= 0) return;
        engine::Weak<MenuUI> self = this;
        Ads::ShowRewarded([self](bool earned) {
            MenuUI* m = self.Get();
            // Points are booked before the menu is checked, so they are kept even if the menu has
            // gone.
            if (earned) Profile::PaintAdWatched();
            if (!m) return;
            if (!earned) {
                m->paintAdMsgUntil = m->GetEngine().time.realTime + Garage::MessageSeconds;
                m->PaintAdLater();
            }
            RunAll(m->refreshGarage);
        });
        // The paints are not stored on this path, even after an earned ad: the points may still
        // fall short, and if they suffice the refreshed button offers the choice.
        return;
    }
    Profile::SetPaint(c.id, prevBody, prevTrim);
    RunAll(refreshGarage);
}

void MenuUI::PaintAdLater() { StartRoutine(RefreshLater(Garage::LaterSeconds)); }

void MenuUI::ChestRefreshLater() { StartRoutine(RefreshLater(Garage::LaterSeconds)); }

// A coroutine that redraws once after the wait, so that a timed message gives way to the normal
// text. The wait must not be shorter than the message's own time, or the redraw would still find
// the message running.
engine::Routine MenuUI::RefreshLater(float seconds) {
    co_await engine::WaitSeconds(seconds);
    RunAll(refreshGarage);
}

// Redraws the whole screen from the profile, the current car and the previewed paints, and stores
// none of them. Whatever changes one of these has to run refreshGarage afterwards.
void MenuUI::RefreshGarage() {
    RefreshTopInfo();
    const double now = GetEngine().time.realTime;
    // The day and time of this drawing, in the form Garage::Stale takes them.
    garage.day = Garage::Day();
    garage.refreshedAt = now;
    const CarDef& c = Cur();
    const bool unlocked = c.IsUnlocked();
    garage.lockTitle->GetNode().SetActive(!unlocked);
    garage.lockInfo->GetNode().SetActive(!unlocked);
    garage.lockInfo->SetText("AÇMAK İÇİN: " + c.UnlockText() + "\nİLERLEME  " + c.UnlockProgress());
    garage.idx->SetText(TwoDigits(garageIndex + 1) + " / " + std::to_string(Roster::Count));
    garage.name->SetText(std::string(c.name));

    const std::array<float, 5> bars = Garage::Bars(c);
    for (size_t k = 0; k < bars.size(); ++k) {
        // The first line shows the real speed, not the bar's share, so a car at 180 reads 180
        // beside a bar that is full from 160 on. "km/s" is Turkish for kilometres an hour. The
        // other four show whole percent.
        garage.values[k]->SetText(k == 0 ? std::to_string(int(std::lround(c.topSpeed))) + " km/s"
                                         : std::to_string(Garage::Percent(bars[k])));
        engine::Image* bar = garage.bars[k];
        // A value of 0 hides the bar, since the minimum width below would otherwise still draw a
        // stub of 18.
        bar->GetNode().SetActive(bars[k] > 0);
        // A sliced bar never narrower than its own rounded ends.
        bar->Rect()->sizeDelta.x = std::max(18.0f, Garage::TrackW * bars[k]);
    }
    garage.bodySwatch->color = Garage::PaintColor(true, prevBody);
    garage.trimSwatch->color = Garage::PaintColor(false, prevTrim);

    const bool selected = Profile::SelectedCar() == c.id;
    garage.status->SetText(unlocked ? std::string(selected ? "SEÇİLİ ARAÇ" : "AÇIK")
                                    : "KİLİTLİ  —  " + c.UnlockText());
    garage.select->GetNode().SetActive(unlocked);
    SetLabel(garage.select, selected ? "SEÇİLİ" : "SEÇ");
    // The selected car's button stays visible as a label but cannot be pressed.
    garage.select->interactable = !selected;

    garage.trial->GetNode().SetActive(!unlocked);
    const int left = Garage::AdTriesLeft(c);
    garage.trial->interactable = left > 0;
    // The failed-ad message comes first, then the used-up day, then the offer with its count, such
    // as "(2/3)" with 2 of 3 tries left.
    SetLabel(garage.trial, now < trialMsgUntil ? std::string(kNotReady)
                           : left < 1          ? std::string(kNoneToday)
                                               : "RASTGELE DENEME YARIŞI · BİR REKLAM  (" + std::to_string(left) + "/" +
                                            std::to_string(Garage::DailyAdTries) + ")");

    const int e = Profile::PaintCost(true, prevBody), f = Profile::PaintCost(false, prevTrim);
    auto paintLine = [](bool body, int index, int cost) {
        std::string s = Garage::PaintName(body, index);
        // Only paints with a threshold of at least 1 get a second line. It keeps showing the
        // threshold after the paint has opened, with the last word changed.
        if (const int need = Profile::PaintNeed(body, index); need >= 1)
            s += "\n" + std::to_string(need) + (cost > 0 ? "  KİLİTLİ" : "  AÇIK");
        return s;
    };
    garage.bodyName->SetText(paintLine(true, prevBody, e));
    garage.trimName->SetText(paintLine(false, prevTrim, f));

    // The higher of the two costs decides, because both paints are stored together: with 300 for
    // the body and 500 for the trim, the hint asks for 500.
    const int worst = std::max(e, f);
    // Compares with the stored paints as they are, so the button is live only when pressing it
    // would change something.
    const bool same = Profile::GetBodyPaint(c.id) == prevBody && Profile::GetTrimPaint(c.id) == prevTrim;
    if (worst < 1) {
        garage.paint->interactable = !same;
        SetLabel(garage.paint, same ? "SEÇİLİ" : "SEÇ");
        garage.hint->SetText(kHint);
        garage.hint->color = Dim;
    } else {
        const int ads = Profile::PaintAdLeft();
        garage.paint->interactable = ads > 0;
        SetLabel(garage.paint, now < paintAdMsgUntil ? std::string(kNotReady)
                               : ads <= 0            ? std::string(kNoneToday)
                                          : "REKLAM İZLE  ·  +" + std::to_string(Profile::PaintAdReward) +
                                                " AKROBASİ PUANI  (" + std::to_string(ads) + "/" +
                                                std::to_string(Profile::PaintAdPerDay) + ")");
        // The progress is capped at the threshold: a total of 350 against 500 reads "350 / 500",
        // and the first number cannot pass the second.
        garage.hint->SetText("KİLİTLİ  ·  " + std::to_string(worst) + " AKROBASİ PUANINDA AÇILIR\n(" +
                             std::to_string(std::min(Profile::StuntTotal(), worst)) + " / " + std::to_string(worst) +
                             ")");
        garage.hint->color = kLockedHint;
    }

    // Read once for the whole list. A row's lock is tested before this, so a locked car reads as
    // locked even if it is the stored one.
    const std::string chosen = Profile::SelectedCar();
    for (int i = 0; i < int(garage.rows.size()); ++i) {
        const CarDef& car = Roster::All[size_t(i)];
        GarageParts::Row& row = garage.rows[size_t(i)];
        const bool current = i == garageIndex, open = car.IsUnlocked();
        row.bg->color = current ? kCurrentRow : CardCol;
        row.edge->color = current ? UiKit::Accent : open ? kOtherEdge : kLockedEdge;
        row.name->color = open ? kWhite : Color{1, 1, 1, 0.5f};
        row.state->SetText(!open ? "KİLİTLİ" : chosen == car.id ? "SEÇİLİ" : "AÇIK");
        row.state->color = open ? UiKit::Cyan : kLockedState;
    }
}
