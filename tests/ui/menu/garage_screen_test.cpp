// The garage screen and the chest card headless: what a fresh profile opens on, the feature bars,
// the daily trial races through a change of day, the paint previews' wrap, the paint button's states
// and its ad, the chest's count, and stored choices that no longer fit falling back with one line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"

namespace {

using namespace std::chrono;

// A rewarded ad the test ends by hand: reward (or not), then close.
struct HeldAd : Ad {
    // Empty until Show runs. EndAd asserts it before paying out, which proves that the press
    // really put the ad on screen.
    std::function<void()> reward;
    void Show(std::function<void()> onReward) override { reward = std::move(onReward); }
};

// Every request is answered inside the call itself, so consent, start-up and loading need no
// waiting. Rewarded ads always load; any other format gets a null ad and an error text.
struct HeldProvider : AdProvider {
    // Loaded ads, oldest first. EndAd takes from the front, so ads have to be ended in the order
    // they were loaded.
    std::vector<std::shared_ptr<HeldAd>> made;
    void SetRequestConfiguration(bool, bool) override {}
    void UpdateConsentInfo(bool, std::function<void(std::string)> done) override { done(""); }
    void LoadAndShowConsentFormIfRequired(std::function<void(std::string)> done) override { done(""); }
    bool CanRequestAds() const override { return true; }
    void Initialize(std::function<void()> done) override { done(); }
    void Load(AdFormat f, const std::string&, std::function<void(std::shared_ptr<Ad>, std::string)> done) override {
        if (f != AdFormat::Rewarded) return done(nullptr, "no fill");
        auto ad = std::make_shared<HeldAd>();
        // Listed before done is called, so the ad can already be found here whatever the callback
        // goes on to do.
        made.push_back(ad);
        done(ad, "");
    }
};

class GarageScreen : public ::testing::Test {
  protected:
    ui_test::Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    // The date the profile sees. The localDate hook reads this field at each call, so assigning to
    // it in the middle of a test is all it takes to change the day.
    year_month_day day{year{2026}, month{3}, std::chrono::day{14}};
    std::vector<std::pair<std::string, int>> shown;  // onShowcase: car id, livery
    std::vector<std::pair<int, int>> painted;        // onPaint
    std::vector<RaceConfigPtr> started;
    std::vector<std::string> warnings;
    int hook = 0;
    std::shared_ptr<HeldProvider> provider;

    // The profile's date, the log hook and the menu's callbacks all report into this fixture. They
    // are in place before the first frames run, so nothing the menu does in a test goes
    // unrecorded.
    void SetUp() override {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Ads::Reset();
        Profile::localDate = [this] { return day; };
        // Only lines of exactly Warning level are kept. The view is copied into a string because
        // the list outlives the call.
        hook = engine::Log::AddHook([this](engine::LogLevel l, std::string_view line) {
            if (l == engine::LogLevel::Warning) warnings.emplace_back(line);
        });
        Profile::SetPlayerName("TEST");
        s.e.prefs.SetInt("howto.seen", 1);
        menu = MenuUI::Create();
        menu->onShowcase = [this](const CarDef& c, int livery) { shown.emplace_back(std::string(c.id), livery); };
        menu->onPaint = [this](int b, int t) { painted.emplace_back(b, t); };
        menu->onStartFree = [this](RaceConfigPtr c) { started.push_back(std::move(c)); };
        provider = std::make_shared<HeldProvider>();
        Ads::SetProvider(provider);
        Ads::Init(s.e);
        s.Frame(2);
    }
    // The log hook and the date function both capture this fixture. Left installed, they would
    // reach into a destroyed object when the next test logs a line or asks for the date.
    void TearDown() override {
        engine::Log::RemoveHook(hook);
        Profile::localDate = nullptr;
        Ads::Reset();
    }
    static std::string Text(engine::Label* l) { return l ? l->text : "<none>"; }
    static std::string Text(engine::Button* b) {
        engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
        return n ? n->GetComponent<engine::Label>()->text : "<none>";
    }
    // The ad the last press asked for, watched to its reward (or not) and closed.
    void EndAd(bool earned) {
        // An ASSERT in a helper leaves only the helper, and the calling test runs on. After a
        // failure here the later expectations of that test may fail as a consequence.
        ASSERT_FALSE(provider->made.empty());
        std::shared_ptr<HeldAd> ad = provider->made.front();
        // Off the list before its callbacks run, so an ad loaded from inside them becomes the next
        // one in line. The local pointer keeps this ad alive until the end.
        provider->made.erase(provider->made.begin());
        if (earned) {
            // The reward comes before the close, and an unearned ad gets the close alone. That
            // missing call is the only difference between the two outcomes.
            ASSERT_TRUE(ad->reward);
            ad->reward();
        }
        ASSERT_TRUE(ad->onClosed);
        ad->onClosed();
        s.Frame(2);
    }
    // A press the way a finger makes it, at the button's centre.
    void Press(engine::Button* b) {
        ASSERT_NE(b, nullptr);
        // The centre is read after this frame, so a button that was just shown or moved is pressed
        // where the frame left it. A disabled button is clicked all the same, which is how the
        // tests check that it ignores the press.
        s.Frame();
        s.Click(s.CentreOf(&b->GetNode()));
    }
    // A bar's width as a share of the full track: 0 is empty and 1 is full.
    float BarFill(int k) { return menu->garage.bars[size_t(k)]->Rect()->sizeDelta.x / Garage::TrackW; }
    int IndexOf(std::string_view id) {
        for (int i = 0; i < Roster::Count; ++i)
            if (Roster::All[size_t(i)].id == id) return i;
        return -1;
    }
};

TEST_F(GarageScreen, AFreshProfileOpensOnTheFirstCarSelected) {
    menu->ShowGarage();
    s.Frame();
    GarageParts& g = menu->garage;
    EXPECT_EQ(menu->ShownName(), "garage");
    EXPECT_EQ(Text(g.name), "KUM FIRTINASI");
    EXPECT_EQ(Text(g.idx), "01 / 16");
    EXPECT_EQ(Text(g.status), "SEÇİLİ ARAÇ");
    EXPECT_TRUE(g.select->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(g.select), "SEÇİLİ");
    EXPECT_FALSE(g.select->IsInteractable());
    EXPECT_FALSE(g.trial->GetNode().ActiveInHierarchy());
    EXPECT_FALSE(g.lockTitle->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(g.rows[0].state), "SEÇİLİ");
    EXPECT_EQ(g.rows[0].edge->color, UiKit::Accent);
    EXPECT_EQ(Text(g.rows[1].state), "KİLİTLİ");
    EXPECT_EQ(Text(g.bodyName), "ORİJİNAL");
    EXPECT_EQ(Text(g.paint), "SEÇİLİ") << "the car's own colours are what it wears";
    EXPECT_FALSE(g.paint->IsInteractable());
    // Opening raises onShowcase exactly once. A second call here would mean the showcase car is
    // set up twice for one opening.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int>{"Dakar", 0}));
}

TEST_F(GarageScreen, TheFirstAndLastCarsBarsAndTopSpeed) {
    struct Case {
        int step;  // from the first car
        const char* name;
        const char* top;
        // The first figure is the fill of the top speed bar, whose label shows km/s instead. The
        // other four are both the fill and the label.
        std::array<int, 5> percent;
    };
    const Case cases[] = {
        {0, "KUM FIRTINASI", "118 km/s", {74, 87, 77, 74, 83}},
        {-1, "GELECEK RALLİSİ", "178 km/s", {100, 82, 100, 100, 53}},
    };
    menu->ShowGarage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each step is counted from the first car, so it starts at 0 again every round. The step
        // of -1 therefore wraps round to the last car.
        menu->garageIndex = 0;
        menu->ChangeCar(c.step);
        EXPECT_EQ(Text(menu->garage.name), c.name);
        EXPECT_EQ(Text(menu->garage.values[0]), c.top);
        for (int k = 0; k < 5; ++k) {
            // The table holds whole percents, which can lie up to 0.005 from the value they were
            // rounded from. A bar filled to 0.744 against a label of 74 is 0.004 off, so 0.006
            // lets rounding through and still catches a wrong percent.
            EXPECT_NEAR(BarFill(k), float(c.percent[size_t(k)]) / 100, 0.006f) << k;
            if (k > 0) EXPECT_EQ(Text(menu->garage.values[size_t(k)]), std::to_string(c.percent[size_t(k)])) << k;
        }
    }
    // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true ties. They go to the even
    // neighbours 12 and 38, where rounding half up would give 13 for the first.
    EXPECT_EQ(Garage::Percent(0.125f), 12) << "half to even";
    EXPECT_EQ(Garage::Percent(0.375f), 38);
}

TEST_F(GarageScreen, TwoTrialRacesADayForALockedCarComingBackTheNextDay) {
    menu->ShowGarage();
    menu->ChangeCar(+1);  // the second car opens at 40 points
    GarageParts& g = menu->garage;
    const CarDef& car = Roster::All[1];
    ASSERT_FALSE(car.IsUnlocked());
    EXPECT_EQ(Text(g.status), "KİLİTLİ  —  40 PUAN");
    EXPECT_TRUE(g.lockTitle->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(g.lockInfo), "AÇMAK İÇİN: 40 PUAN\nİLERLEME  0/40");
    EXPECT_FALSE(g.select->GetNode().ActiveInHierarchy());
    ASSERT_TRUE(g.trial->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(g.trial), "RASTGELE DENEME YARIŞI · BİR REKLAM  (2/2)");

    // An ad closed before its reward counts nothing and says so for a moment.
    Press(g.trial);
    EndAd(false);
    EXPECT_EQ(Text(g.trial), "REKLAM HAZIR DEĞİL");
    EXPECT_TRUE(started.empty());
    s.Frame(200);  // past the message; the screen's once-a-second refresh puts the count back
    EXPECT_EQ(Text(g.trial), "RASTGELE DENEME YARIŞI · BİR REKLAM  (2/2)");

    // The value is what must be left after the race: 2 - 1 = 1, then 0.
    for (int left : {1, 0}) {
        Press(g.trial);
        EndAd(true);
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.back()->carId, "Wrangler") << "a quick race in the locked car";
        EXPECT_EQ(Garage::AdTriesLeft(car), left);
        // Run by hand so that the button shows the new count at once, without waiting for the
        // once-a-second refresh.
        MenuWidgets::RunAll(menu->refreshGarage);
    }
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(Text(g.trial), "BUGÜNLÜK HAK BİTTİ");
    EXPECT_FALSE(g.trial->IsInteractable());
    Press(g.trial);
    EXPECT_EQ(started.size(), 2u) << "no third race today";

    // year_month_day cannot add days itself, so the date goes through sys_days and back. That also
    // carries correctly over the end of a month.
    day = year_month_day{sys_days(day) + days{1}};
    s.Frame(70);  // the once-a-second refresh notices the new day
    EXPECT_EQ(Text(g.trial), "RASTGELE DENEME YARIŞI · BİR REKLAM  (2/2)");
    EXPECT_TRUE(g.trial->IsInteractable());
    // The count is stored under the car's id and the date. The new day reads a key of its own and
    // so starts at two again, while the old day's entry still says 2 used.
    EXPECT_EQ(s.e.prefs.GetInt("adtrial.Wrangler.20260314", -1), 2);
}

TEST_F(GarageScreen, PaintPreviewsWrapBothWaysAndRepaintTheShowcaseCar) {
    menu->ShowGarage();
    struct Step {
        bool body;
        int d;
        int body_, trim_;
        const char* bodyName;
        const char* trimName;
    };
    // The steps build on each other. Body paints run from -1 (the car's own) to 10 and trims from
    // -1 to 5, so -1 from the original lands on the last paint and +1 from there returns to it.
    const Step steps[] = {
        {true, -1, 10, -1, "SİYAH\n1800  KİLİTLİ", "ORİJİNAL"},
        {true, +1, -1, -1, "ORİJİNAL", "ORİJİNAL"},
        {true, +1, 0, -1, "KIRMIZI", "ORİJİNAL"},
        {false, -1, 0, 5, "KIRMIZI", "TURUNCU\n800  KİLİTLİ"},
        {false, +1, 0, -1, "KIRMIZI", "ORİJİNAL"},
        {false, +2, 0, 1, "KIRMIZI", "SİYAH"},
    };
    for (const Step& st : steps) {
        menu->ChangePaint(st.body, st.d);
        EXPECT_EQ(menu->prevBody, st.body_);
        EXPECT_EQ(menu->prevTrim, st.trim_);
        EXPECT_EQ(Text(menu->garage.bodyName), st.bodyName);
        EXPECT_EQ(Text(menu->garage.trimName), st.trimName);
        ASSERT_FALSE(painted.empty());
        // The callback carries both indices even when only one of them changed.
        EXPECT_EQ(painted.back(), (std::pair<int, int>{st.body_, st.trim_}));
    }
    EXPECT_EQ(menu->garage.bodySwatch->color, CarController::BodyPaints[0].color);
    EXPECT_EQ(menu->garage.trimSwatch->color, (engine::Color{0.1f, 0.1f, 0.12f, 1}));
    // Changing cars goes back to that car's stored paints.
    menu->ChangeCar(+1);
    EXPECT_EQ(menu->prevBody, -1);
    EXPECT_EQ(menu->prevTrim, -1);
}

TEST_F(GarageScreen, ThePaintButtonStoresUsablePaintsAndOffersAnAdForLockedOnes) {
    // 300 points lie between the two thresholds used below: enough for the paint at 200, short of
    // the one at 1800.
    Profile::AddStunt(300);
    menu->ShowGarage();
    GarageParts& g = menu->garage;

    // Usable and new: "SEÇ" stores it; then it reads "SEÇİLİ".
    menu->ChangePaint(true, +3);  // body paint 2, threshold 200
    // The preview started at -1, so three steps forward give index 2.
    EXPECT_EQ(Text(g.bodyName), "SARI\n200  AÇIK");
    EXPECT_EQ(Text(g.paint), "SEÇ");
    EXPECT_TRUE(g.paint->IsInteractable());
    Press(g.paint);
    EXPECT_EQ(Profile::GetBodyPaint("Dakar"), 2);
    EXPECT_EQ(Profile::GetTrimPaint("Dakar"), -1);
    EXPECT_EQ(Text(g.paint), "SEÇİLİ");
    EXPECT_FALSE(g.paint->IsInteractable());

    // Locked: the need, the hint with the progress, and the paint ad instead of storing.
    while (menu->prevBody != 10) menu->ChangePaint(true, +1);
    EXPECT_EQ(Text(g.bodyName), "SİYAH\n1800  KİLİTLİ");
    EXPECT_EQ(Text(g.hint), "KİLİTLİ  ·  1800 AKROBASİ PUANINDA AÇILIR\n(300 / 1800)");
    EXPECT_EQ(g.hint->color, (engine::Color{1, 0.55f, 0.4f, 1}));
    EXPECT_EQ(Text(g.paint), "REKLAM İZLE  ·  +20 AKROBASİ PUANI  (5/5)");
    EXPECT_TRUE(g.paint->IsInteractable());
    Press(g.paint);
    EndAd(true);
    // 300 + 20 = 320. The reward adds points but leaves the paint locked, since 1800 is still far
    // off.
    EXPECT_EQ(Profile::StuntTotal(), 320);
    EXPECT_EQ(Profile::GetBodyPaint("Dakar"), 2) << "a locked paint is never stored";
    EXPECT_EQ(Text(g.hint), "KİLİTLİ  ·  1800 AKROBASİ PUANINDA AÇILIR\n(320 / 1800)");
    EXPECT_EQ(Text(g.paint), "REKLAM İZLE  ·  +20 AKROBASİ PUANI  (4/5)");

    Press(g.paint);
    EndAd(false);
    EXPECT_EQ(Text(g.paint), "REKLAM HAZIR DEĞİL");
    // Closing early uses up nothing: one earned ad out of five leaves 4, and the unearned one does
    // not change that.
    EXPECT_EQ(Profile::PaintAdLeft(), 4);
    s.Frame(170);  // 2.6 s later the label comes back
    EXPECT_EQ(Text(g.paint), "REKLAM İZLE  ·  +20 AKROBASİ PUANI  (4/5)");

    // Every paint ad of the day used.
    for (int i = 0; i < 4; ++i) Profile::PaintAdWatched();
    // The four calls went straight to the profile and took the 4 left down to 0. The button learns
    // of it only through a refresh.
    MenuWidgets::RunAll(menu->refreshGarage);
    EXPECT_EQ(Text(g.paint), "BUGÜNLÜK HAK BİTTİ");
    EXPECT_FALSE(g.paint->IsInteractable());
}

TEST_F(GarageScreen, TheChestCountsThreeADayAndComesBackTomorrow) {
    menu->ShowMain();
    s.Frame();
    ChestParts& c = menu->chest;
    EXPECT_EQ(Text(c.state), "BUGÜN  3 / 3");
    EXPECT_EQ(Text(c.button), "REKLAM İZLE");
    EXPECT_FLOAT_EQ(c.glow->color.a, 0.22f);
    Press(c.button);
    EndAd(false);
    EXPECT_EQ(Text(c.button), "REKLAM HAZIR DEĞİL");
    EXPECT_EQ(Profile::ChestLeft(), 3);
    for (int i = 0; i < 3; ++i) {
        // Waits out the message on the button before the next press. The first round follows the
        // ad that was closed early, the later ones an earned chest.
        s.Frame(170);
        Press(c.button);
        EndAd(true);
    }
    // Three earned chests bring 150 stunt points together; the ad closed early added none.
    EXPECT_EQ(Profile::StuntTotal(), 150);
    EXPECT_EQ(Text(c.state), "YARIN YENİDEN GEL");
    EXPECT_EQ(Text(c.button), "BUGÜNLÜK HAK BİTTİ");
    EXPECT_FALSE(c.button->IsInteractable());
    EXPECT_FLOAT_EQ(c.glow->color.a, 0.04f);

    day = year_month_day{sys_days(day) + days{1}};
    s.Frame(70);  // the main menu notices the new day by itself
    EXPECT_EQ(Text(c.state), "BUGÜN  3 / 3");
    EXPECT_TRUE(c.button->IsInteractable());
}

TEST_F(GarageScreen, StoredChoicesThatNoLongerFitFallBackWithOneLine) {
    struct Case {
        const char* name;
        std::function<void()> store;
        int body, trim, livery;
        std::string bodyName;
    };
    const Case cases[] = {
        {"unknown car", [] { Profile::SetSelectedCar("Zeppelin"); }, -1, -1, 0, "ORİJİNAL"},
        {"body paint past the table", [] { Profile::SetPaint("Dakar", 15, -1); }, 4, -1, 0, "TURKUAZ\n400  KİLİTLİ"},
        {"trim paint below -1", [] { Profile::SetPaint("Dakar", -1, -7); }, -1, -1, 0, "ORİJİNAL"},
        {"livery past the table", [] { Profile::SetLivery("Dakar", 9); }, -1, -1, 3, "ORİJİNAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case stored, so each round has a single bad value. The player
        // name goes with it and has to be set again.
        s.e.prefs.DeleteAll();
        Profile::SetPlayerName("TEST");
        c.store();
        // Cleared after the store and before the opening, so the one line counted below comes from
        // the garage reading the stored value.
        warnings.clear();
        shown.clear();
        menu->ShowGarage();
        MenuWidgets::RunAll(menu->refreshGarage);  // the refresh itself says nothing more
        EXPECT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0]);
        EXPECT_EQ(Text(menu->garage.name), "KUM FIRTINASI");
        EXPECT_EQ(menu->prevBody, c.body);
        EXPECT_EQ(menu->prevTrim, c.trim);
        EXPECT_EQ(Text(menu->garage.bodyName), c.bodyName);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].second, c.livery);
    }
}

// With 102 per row and a lead of 300, row 5 gives 510 - 300 = 210. Row 0 would give -300 and stays
// at 0; row 15 would give 1230 and stops at 1632 - 832 = 800.
TEST_F(GarageScreen, OpeningScrollsTheListToTheSelectedCar) {
    EXPECT_EQ(Garage::ScrollFor(0, 16), 0);
    EXPECT_EQ(Garage::ScrollFor(5, 16), 5 * 102 - 300);
    EXPECT_EQ(Garage::ScrollFor(15, 16), 16 * 102 - 832) << "clamped at the end";
    Profile::AddPoints(1000);
    Profile::SetSelectedCar("RallyA");  // row 9
    menu->ShowGarage();
    s.Frame();
    EXPECT_EQ(menu->garageIndex, IndexOf("RallyA"));
    // RallyA has index 8, so the list must stand at 816 - 300 = 516, inside the range where
    // neither end clamps it.
    EXPECT_NEAR(menu->garage.list->ScrollOffset().y, 8 * 102 - 300, 0.5f);
}

}  // namespace
