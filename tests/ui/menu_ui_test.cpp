// The menu shell and its player screens headless: screen switching with the fade and the names it
// reports, the top line, race options that leave the settings store alone, the widgets' geometry,
// the quick race and training configurations, the first-run path and the stored name's safety.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "world/stages.h"

namespace {

using ui_test::Screen;

class Menus : public ::testing::Test {
  protected:
    // The screen holds the engine and its preferences, so it is declared first and is ready before
    // SetUp creates the menu. Members are destroyed in reverse order, so it also goes last.
    Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    // Names are added in the order they are reported. A test clears the list before the step it
    // checks, and can then compare the whole list to catch a missing or a doubled report.
    std::vector<std::string> names;
    std::vector<RaceConfigPtr> started;
    int settingsChanged = 0;

    void SetUp() override {
        engine::Log::SetConsole(false);
        // The settings are static fields, so values from an earlier test would otherwise carry
        // over into this one.
        GameSettings::ResetFields();
        menu = MenuUI::Create();
        menu->onScreenChanged = [this](const std::string& n) { names.push_back(n); };
        // The callback only keeps the configuration. No race runs, and a test can read what would
        // have been started.
        menu->onStartFree = [this](RaceConfigPtr c) { started.push_back(std::move(c)); };
        menu->onSettingsChanged = [this] { ++settingsChanged; };
    }
    // ShowMain leads to the name entry without a stored name, and the how-to follows while
    // howto.seen is unset. Tests that want the main screen call this first.
    void Named() {
        Profile::SetPlayerName("TEST");
        s.e.prefs.SetInt("howto.seen", 1);
    }
    // Gives null when the node or its button is missing. Callers use the result at once, so the
    // name must match exactly, Turkish letters included; a button's node is named after its
    // caption, such as ">" or "ZOR".
    engine::Button* ButtonIn(engine::Node* root, std::string_view name) {
        engine::Node* n = root->Find(name);
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    engine::Label* LabelIn(engine::Node* root, std::string_view name) {
        engine::Node* n = root->Find(name);
        return n ? n->GetComponent<engine::Label>() : nullptr;
    }
    // A node counts as visible only when its parents are active too, so a button inside a hidden
    // block is not visible even if its own flag is on.
    bool Visible(engine::Node* n) { return n->ActiveInHierarchy(); }
    // An active node to build a lone widget on.
    engine::Node* Loose() { return &UiKit::NewCanvas("Loose", 30)->GetNode(); }
};

TEST_F(Menus, BuildsSeventeenPanelsAllHiddenAndNamesEveryScreen) {
    ASSERT_EQ(menu->all.size(), 17u);
    std::set<std::string> nodeNames;
    for (engine::Node* p : menu->all) {
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->ActiveSelf()) << p->Name();
        EXPECT_NE(p->GetComponent<engine::GroupAlpha>(), nullptr) << p->Name();
        nodeNames.insert(p->Name());
    }
    // A set drops duplicates, so 17 names from 17 panels means no two share one.
    EXPECT_EQ(nodeNames.size(), 17u);
    EXPECT_EQ(menu->canvas->GetNode().Name(), "MenuCanvas");
    // The top line is drawn above every panel.
    engine::Node& c = menu->canvas->GetNode();
    // Children are drawn in order, so the last child lies on top.
    EXPECT_EQ(c.Child(c.ChildCount() - 1), &menu->topInfo->GetNode());

    Named();
    struct Case {
        std::function<void()> show;
        std::string name;
        bool info;
    };
    // In each case, info says whether the top line is shown with that screen. Screens that cover a
    // race or ask for input, such as pause and name, go without it.
    const std::vector<Case> cases{
        {[&] { menu->ShowMain(); }, "main", true},       {[&] { menu->ShowRaceMenu(); }, "racemenu", true},
        {[&] { menu->ShowFree(); }, "free", true},       {[&] { menu->ShowGarage(); }, "garage", true},
        {[&] { menu->ShowSettings(nullptr); }, "settings", false},
        {[&] { menu->ShowPause(); }, "pause", false},    {[&] { menu->ShowLoading(); }, "loading", false},
        {[&] { menu->ShowHowTo(); }, "howto", false},    {[&] { menu->ShowName(nullptr); }, "name", false},
        {[&] { menu->ShowLeague(); }, "league", true},   {[&] { menu->ShowLeagueNew(); }, "leaguemenu", true},
        {[&] { menu->ShowCareer(); }, "career", true},   {[&] { menu->ShowScores(); }, "scores", true},
        {[&] { menu->ShowNetMenu(); }, "netmenu", false},
    };
    for (const Case& k : cases) {
        names.clear();
        k.show();
        SCOPED_TRACE(k.name);
        // Exactly one name is expected: hiding the screen before it must not report anything of
        // its own.
        ASSERT_EQ(names, std::vector<std::string>{k.name});
        int active = 0;
        for (engine::Node* p : menu->all) active += p->ActiveSelf() ? 1 : 0;
        // One active panel in total shows both that the new one is on and that the one from the
        // previous case is off.
        EXPECT_EQ(active, 1);
        EXPECT_EQ(menu->topInfo->GetNode().ActiveSelf(), k.info);
        EXPECT_TRUE(menu->bars->ActiveSelf());
    }
    names.clear();
    menu->HideAll();
    EXPECT_EQ(names, std::vector<std::string>{"none"});
    EXPECT_EQ(menu->Shown(), nullptr);
    EXPECT_FALSE(menu->bars->ActiveSelf());
    EXPECT_FALSE(menu->topInfo->GetNode().ActiveSelf());
}

TEST_F(Menus, ShowFadesInOverAFifthOfASecondAndStartsAgainWhenRepeated) {
    Named();
    menu->ShowRaceMenu();
    auto* group = menu->raceMenuP->GetComponent<engine::GroupAlpha>();
    // Show sets the alpha to 0 at once, before any frame. 0.1 s of the 0.2 s fade then gives 0.5,
    // and 0.15 s more would give 1.25, which is held at 1.
    EXPECT_EQ(group->alpha, 0);
    s.Frame(1, 0.1f);
    EXPECT_NEAR(group->alpha, 0.5f, 1e-4);
    s.Frame(1, 0.15f);
    EXPECT_EQ(group->alpha, 1);
    names.clear();
    menu->ShowRaceMenu();  // already shown: faded again and named again
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(menu->fade, 0);
    EXPECT_EQ(names, std::vector<std::string>{"racemenu"});
}

TEST_F(Menus, TopLineShowsTheProfileAsOfTheLastShow) {
    Named();
    Profile::AddPoints(40);
    menu->ShowMain();
    EXPECT_EQ(menu->topInfo->text, "PUAN  40      AKROBASİ PUANI  0      ŞAMPİYONLUK  0");
    // The stunt points change while the screen is up, and the text stays as it was. The line is
    // written by a Show call, so the 7 appears only after the next one.
    Profile::AddStunt(7);
    EXPECT_EQ(menu->topInfo->text, "PUAN  40      AKROBASİ PUANI  0      ŞAMPİYONLUK  0");
    menu->ShowRaceMenu();
    EXPECT_EQ(menu->topInfo->text, "PUAN  40      AKROBASİ PUANI  7      ŞAMPİYONLUK  0");
}

TEST_F(Menus, RaceOptionsNeverWriteTheSettingsStoreButStartingTheRaceDoes) {
    Named();
    // The store is emptied, then given back just the name and the how-to flag, so that a race key
    // found later must come from the steps below.
    s.e.prefs.DeleteAll();
    Named();
    menu->ShowFree();
    // A stepper's node is named Opt_ and its title, with buttons "<" and ">" and the value in "V".
    // A row of choices is named Seg_ and its title, with one button for each choice.
    engine::Node* laps = menu->freeP->Find("Opt_TUR SAYISI");
    engine::Node* ai = menu->freeP->Find("Opt_RAKİP SAYISI");
    engine::Node* diff = menu->freeP->Find("Seg_ZORLUK");
    ASSERT_TRUE(laps && ai && diff);
    ButtonIn(laps, ">")->Click();
    ButtonIn(ai, "<")->Click();
    ButtonIn(diff, "ZOR")->Click();
    ButtonIn(menu->freeP->Find("Opt_GÜN ZAMANI"), ">")->Click();
    // 3 laps and 2 rivals are one click up and one click down from the defaults that ResetFields
    // set. The clicks change the fields in memory at once, and the label follows.
    EXPECT_EQ(GameSettings::Laps, 3);
    EXPECT_EQ(GameSettings::AiCount, 2);
    EXPECT_EQ(GameSettings::Difficulty, 2);
    EXPECT_EQ(menu->freeTod, 3);
    EXPECT_EQ(LabelIn(laps, "V")->text, "3");
    // These two keys stand for the whole store: neither is present, so no save has happened yet.
    EXPECT_FALSE(s.e.prefs.Has("race.laps"));
    EXPECT_FALSE(s.e.prefs.Has("set.quality"));
    EXPECT_EQ(settingsChanged, 0);

    menu->freeStage = 5;
    menu->StartFreeRace();
    // The configuration carries the values chosen above, and starting the race is also what writes
    // them to the store, as the check of race.laps shows.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->laps, 3);
    EXPECT_EQ(started[0]->aiCount, 2);
    EXPECT_EQ(started[0]->difficulty, 2);
    EXPECT_EQ(started[0]->stage, 5);
    EXPECT_EQ(started[0]->timeOfDay, 3);
    EXPECT_TRUE(started[0]->carId.empty());
    EXPECT_TRUE(s.e.prefs.Has("race.laps"));

    // Time attack puts 0 rivals in the configuration although 2 were chosen above.
    menu->SetTimeAttack(true);
    menu->StartFreeRace();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1]->aiCount, 0);
}

TEST_F(Menus, AnOptionThatIsASettingSavesAppliesAndTellsTheGame) {
    RefreshList refresh;
    int value = 0;
    // The settings hook as last argument is what sets this option apart from a race option. A
    // click on ">" passes 1 to the change function, and the hook then saves and calls
    // onSettingsChanged.
    engine::Node* opt = MenuWidgets::Opt(Loose(), "X", 0, 0, 600, [&] { return std::to_string(value); },
                                         [&](int d) { value += d; }, refresh, false, menu->SettingsHook());
    ButtonIn(opt, ">")->Click();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(settingsChanged, 1);
    // The option only changes a local number, yet race.laps is stored: the hook saves the game
    // settings as a whole, not just the option that was clicked.
    EXPECT_TRUE(s.e.prefs.Has("race.laps"));
    EXPECT_EQ(LabelIn(opt, "V")->text, "1");
}

TEST_F(Menus, OptionLimitsHold) {
    Named();
    menu->ShowFree();
    engine::Node* laps = menu->freeP->Find("Opt_TUR SAYISI");
    // The field is set straight to its limit, so one click is enough to try to pass it. Laps stay
    // within 1 to 10 and the player count does not go below 2.
    GameSettings::Laps = 10;
    ButtonIn(laps, ">")->Click();
    EXPECT_EQ(GameSettings::Laps, 10);
    GameSettings::Laps = 1;
    ButtonIn(laps, "<")->Click();
    EXPECT_EQ(GameSettings::Laps, 1);
    menu->netLimit = 2;
    ButtonIn(menu->freeP->Find("Opt_OYUNCU SAYISI"), "<")->Click();
    EXPECT_EQ(menu->netLimit, 2);
    // The time of day runs from 0 to 3 and has no end to stop at, so one step down from 0 gives 3.
    menu->freeTod = 0;
    ButtonIn(menu->freeP->Find("Opt_GÜN ZAMANI"), "<")->Click();
    EXPECT_EQ(menu->freeTod, 3);  // wraps round
}

TEST_F(Menus, SegmentButtonsShareTheWidthWithTwelveUnitGaps) {
    RefreshList refresh;
    int on = 1;
    engine::Node* seg = MenuWidgets::Seg(Loose(), "S", 0, 0, 600, {"A", "B", "C"}, [&] { return on; },
                                         [&](int i) { on = i; }, refresh, true, nullptr);
    // Three buttons have two gaps: (600 - 2 * 12) / 3 = 192. Neighbours therefore start 192 + 12 =
    // 204 apart.
    EXPECT_FLOAT_EQ(MenuWidgets::SegWidth(600, 3), 192);
    float x[3];
    const char* labels[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        engine::UiRect* r = engine::UiRect::Of(seg->Find(labels[i]));
        EXPECT_FLOAT_EQ(r->sizeDelta.x, 192);
        x[i] = r->offset.x;
    }
    EXPECT_FLOAT_EQ(x[1] - x[0], 204);
    EXPECT_FLOAT_EQ(x[2] - x[1], 204);
    // The colours come from the refresh functions that Seg put in the list, so they are run once
    // here before the first look. A click refreshes by itself, which is why no second RunAll
    // follows.
    MenuWidgets::RunAll(refresh);
    EXPECT_EQ(ButtonIn(seg, "B")->colors.normal, UiKit::Accent);
    EXPECT_EQ(ButtonIn(seg, "A")->colors.normal, MenuWidgets::SegOff);
    ButtonIn(seg, "C")->Click();
    EXPECT_EQ(on, 2);
    EXPECT_EQ(ButtonIn(seg, "C")->colors.normal, UiKit::Accent);
    EXPECT_EQ(ButtonIn(seg, "B")->colors.normal, MenuWidgets::SegOff);
}

TEST(MenuRepin, RightKeepsTheDistanceFromTheRightEdgeOnAnyWidth) {
    for (int width : {1920, 2400, 2560}) {
        Screen s(width, 1080);
        engine::Node* c = &UiKit::NewCanvas("C", 20)->GetNode();
        // On a canvas 1920 wide the right edge is at 1500 + 340 = 1840, which is 80 from the
        // border. After Right those 80 must hold at each width: at 2400 the edge moves to 2320.
        engine::UiRect* r = UiKit::Rect(c, "E", MenuWidgets::TL, {1500, -100}, {340, 50});
        MenuWidgets::Right(r);
        // 860 + 200 / 2 = 960 is the middle of a 1920 canvas; after Middle the centre must follow
        // the real middle, such as 1280 at 2560.
        engine::UiRect* m = MenuWidgets::Middle(UiKit::Rect(c, "M", MenuWidgets::TL, {860, -100}, {200, 50}));
        // A frame runs before the rectangles are read, so that the layout is worked out for this
        // screen's width.
        s.Frame();
        const float canvasW = 1080.0f * float(width) / 1080.0f;
        const engine::Rect2 box = r->RectInParent();
        const engine::Rect2 parent = engine::UiRect::Of(c)->GetRect();
        EXPECT_NEAR(parent.max.x - box.max.x, 80, 0.01) << width;
        EXPECT_NEAR(box.Width(), 340, 0.01);
        const engine::Rect2 mid = m->RectInParent();
        EXPECT_NEAR(mid.Center().x - parent.Center().x, 0, 0.01) << width;
        (void)canvasW;
    }
}

TEST(MenuLayout, StageGridAndOptionRowsFollowTheirCounts) {
    EXPECT_FLOAT_EQ(MenuUI::TileHeight(20), 122);
    EXPECT_NEAR(MenuUI::TileHeight(40), 70.6f, 1e-4);
    // The spacing has a ceiling: 3 and 5 rows both get 116 instead of spreading out, and the sixth
    // row brings it down to 94.4.
    EXPECT_FLOAT_EQ(MenuUI::RowSpacing(5), 116);
    EXPECT_FLOAT_EQ(MenuUI::RowSpacing(3), 116);
    EXPECT_NEAR(MenuUI::RowSpacing(6), 94.4f, 1e-4);
}

TEST(QuickRace, NeverTheSameStageTwiceInARowUnlessThereIsOnlyOne) {
    // A fixed seed gives the same 2000 picks in each run, so a failure can be repeated.
    engine::Rng rng(7);
    // -1 is no stage, so nothing is ruled out for the first pick.
    int last = -1;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int s = MenuUI::PickQuickStage(rng, 20, last);
        ASSERT_NE(s, last);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, 20);
        seen.insert(s);
        last = s;
    }
    EXPECT_EQ(seen.size(), 20u);
    // With one stage the last pick has to be repeated. A pick that kept drawing until it found
    // another stage would never return here.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(MenuUI::PickQuickStage(rng, 1, 0), 0);
}

TEST_F(Menus, QuickRaceAndTrainingConfigurations) {
    GameSettings::Difficulty = 2;
    // Many starts are needed because the stage, rivals, time and weather are drawn at random. Only
    // the first names a car.
    for (int i = 0; i < 40; ++i) menu->StartQuickRace(i == 0 ? "Baja" : "");
    ASSERT_EQ(started.size(), 40u);
    EXPECT_EQ(started[0]->carId, "Baja");
    for (size_t i = 0; i < started.size(); ++i) {
        const RaceConfig& c = *started[i];
        EXPECT_EQ(c.laps, 2);
        EXPECT_GE(c.aiCount, 3);
        EXPECT_LE(c.aiCount, 12);
        // The difficulty is taken from the player's setting, while the laps are fixed at 2.
        EXPECT_EQ(c.difficulty, 2);
        EXPECT_GE(c.timeOfDay, 0);
        EXPECT_LT(c.timeOfDay, 4);
        EXPECT_GE(c.weather, 0);
        EXPECT_LT(c.weather, 4);
        EXPECT_FALSE(c.league);
        // The menu remembers the last stage between calls, so neighbours differ over the whole row
        // of starts.
        if (i > 0) EXPECT_NE(c.stage, started[i - 1]->stage);
    }
    // Unlike a free race, a quick race leaves the settings store alone.
    EXPECT_FALSE(s.e.prefs.Has("race.diff"));

    started.clear();
    menu->StartTraining();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0]->tutorial);
    EXPECT_EQ(started[0]->laps, 1);
    EXPECT_EQ(started[0]->aiCount, 0);
    // Training ignores the difficulty of 2 set above and uses its own fixed values.
    EXPECT_EQ(started[0]->difficulty, 0);
    EXPECT_EQ(started[0]->stage, 0);
    EXPECT_EQ(started[0]->timeOfDay, 2);
    // Training also marks the how-to as seen, so the first-run path does not show it afterwards.
    EXPECT_EQ(s.e.prefs.GetInt("howto.seen", 0), 1);
}

TEST_F(Menus, FirstRunGoesThroughTheNameAndTheHowToOnce) {
    menu->ShowMain();
    EXPECT_EQ(menu->ShownName(), "name");
    EXPECT_EQ(menu->nameInput->Text(), "");
    EXPECT_EQ(menu->nameInput->characterLimit, 14);
    // A tap on the box asks for text (a phone's keyboard), typing fills it, a tap elsewhere ends it.
    s.Frame(15);
    engine::Node* box = menu->nameP->Find("Input");
    s.Click(s.CentreOf(box));
    EXPECT_TRUE(menu->nameInput->Focused());
    EXPECT_TRUE(s.e.input.TextInputRequested());
    s.e.input.ReportText("  hızlı kedi ");
    s.Frame();
    // The field keeps the text exactly as typed, spaces included. It is trimmed and capitalised
    // only when the name is submitted.
    EXPECT_EQ(menu->nameInput->Text(), "  hızlı kedi ");
    s.Click({960, 1000});
    EXPECT_FALSE(s.e.input.TextInputRequested());
    ButtonIn(menu->nameP, "BAŞLA")->Click();
    EXPECT_EQ(Profile::PlayerName(), "HIZLI KEDİ");
    EXPECT_EQ(menu->ShownName(), "howto");
    ButtonIn(menu->howP, "GEÇ")->Click();
    EXPECT_EQ(menu->ShownName(), "main");
    EXPECT_EQ(LabelIn(menu->mainP, "Hello")->text, "HOŞ GELDİN, HIZLI KEDİ");
    // With the name and the how-to flag stored, a second ShowMain goes straight to the main screen
    // and reports that one name.
    names.clear();
    menu->ShowMain();
    EXPECT_EQ(names, std::vector<std::string>{"main"});
}

TEST(MenuName, TypedNamesAreStoredCleanAndInTurkishCapitals) {
    struct Case {
        std::string typed, stored;
    };
    // The order of the steps matters. Unwanted bytes are dropped, not replaced by spaces, so the
    // two parts of "ali" and "veli" join. The ends are trimmed, the text is cut to 14 characters,
    // and it is trimmed again, because the cut can leave spaces at the end: "kedi" with its 11
    // spaces and the x becomes KEDİ and 10 spaces, then KEDİ. If nothing is left, PİLOT is used.
    // From "\x1b[31m" only the first byte is a control character, so "[31M" remains.
    const std::vector<Case> cases{
        {"hızlı kedi", "HIZLI KEDİ"},
        {"   ", "PİLOT"},
        {"", "PİLOT"},
        {"şoför ğüç", "ŞOFÖR ĞÜÇ"},
        {"istanbul ırmak", "İSTANBUL IRMAK"},
        {"abcdefghijklmnopqrst", "ABCDEFGHİJKLMN"},   // 14 characters
        {"çççççççççççççççç", "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇ"},       // counted in characters, not bytes
        {"ali\n\tveli\x7f", "ALİVELİ"},               // control characters dropped
        {"a\xff\xfe" "b", "AB"},                       // malformed bytes dropped
        {"\x1b[31m", "[31M"},
        {"kedi           x", "KEDİ"},                  // cut at 14, then trimmed again
        {"Ayşe Çığ", "AYŞE ÇIĞ"},                      // capitals typed as they are
    };
    for (const Case& c : cases) EXPECT_EQ(MenuUI::CleanName(c.typed), c.stored) << c.typed;
}

TEST_F(Menus, ABadStoredNameIsShownSafelyAndKeptInTheStore) {
    const std::string bad = "very long name with\ncontrol\x01 characters";
    // SetPlayerName stores the text as it is given. The cleaning happens where the name is shown:
    // the first 14 characters are "very long name", so the line break and the control character
    // after them are never reached.
    Profile::SetPlayerName(bad);
    s.e.prefs.SetInt("howto.seen", 1);
    menu->ShowMain();
    const std::string hello = LabelIn(menu->mainP, "Hello")->text;
    EXPECT_EQ(hello, "HOŞ GELDİN, VERY LONG NAME");
    EXPECT_EQ(Profile::PlayerName(), bad);  // nothing saved is lost until a new name is entered
    menu->ShowName(nullptr);
    EXPECT_EQ(menu->nameInput->Text(), "VERY LONG NAME");
}

TEST_F(Menus, BackKeyPressesTheScreensBackButtonAndDoesNothingOnTheMain) {
    Named();
    menu->ShowFree();
    // PressBack returns true when it pressed a button. From the free-race screen it takes two
    // steps, first to the race menu and then to the main.
    EXPECT_TRUE(menu->PressBack());
    EXPECT_EQ(menu->ShownName(), "racemenu");
    EXPECT_TRUE(menu->PressBack());
    EXPECT_EQ(menu->ShownName(), "main");
    names.clear();
    // False means that nothing was pressed, and the empty list confirms that no screen was shown
    // again.
    EXPECT_FALSE(menu->PressBack());
    EXPECT_TRUE(names.empty());
    menu->ShowName(nullptr);
    EXPECT_FALSE(menu->PressBack());
}

TEST_F(Menus, MainScreenFollowsTheSeason) {
    Named();
    SeasonView v;
    v.season = 3;
    // The race index counts from 0, so 3 is shown as race 4 of 15.
    v.raceIndex = 3;
    v.raceCount = 15;
    v.playerRank = 2;
    v.stage = 4;
    v.laps = 3;
    v.timeOfDay = 0;
    v.difficulty = 2;
    auto saved = MenuUI::readSeason;
    // readSeason is static and shared by all menus, so the old function is put back at the end.
    // The new one captures v by reference: changing v later changes what the next ShowMain reads.
    MenuUI::readSeason = [&] { return v; };
    menu->ShowMain();
    std::vector<engine::Label*> labels;
    menu->mainP->GetComponentsInChildren(labels);
    // The text alone is not enough, since hidden labels are in the list too; a match must also be
    // active through all its parents.
    auto has = [&](const std::string& t) {
        for (engine::Label* l : labels)
            if (l->text == t && l->GetNode().ActiveInHierarchy()) return true;
        return false;
    };
    EXPECT_TRUE(has("SEZON 3  ·  YARIŞ 4 / 15"));
    EXPECT_TRUE(has("Genel sıran  2."));
    EXPECT_TRUE(has(std::string(Stages::All[4].name)));
    engine::Node* league = menu->mainP->Find("Card_League");
    // The card has 20 segments and shows as many as there are races. With index 3 of 15, segments
    // 0 to 2 are done and orange-accented, 3 is the next race in white, 4 to 14 are faint, and 15
    // to 19 are hidden.
    for (int i = 0; i < 20; ++i) {
        engine::Node* seg = league->Find("Seg" + std::to_string(i));
        EXPECT_EQ(seg->ActiveSelf(), i < 15) << i;
        const engine::Color c = seg->GetComponent<engine::Image>()->color;
        if (i < 3) EXPECT_EQ(c, UiKit::Accent) << i;
        if (i == 3) EXPECT_EQ(c, (engine::Color{1, 1, 1, 1}));
        if (i > 3 && i < 15) EXPECT_FLOAT_EQ(c.a, 0.2f) << i;
    }
    EXPECT_TRUE(Visible(league->Find("DEVAM ET")));
    // The button is 170 wide while it shares the row with DEVAM ET, and 300 when it stands alone.
    EXPECT_FLOAT_EQ(engine::UiRect::Of(league->Find("YENİ"))->sizeDelta.x, 170);

    v = SeasonView{};  // a fresh season: no next-race block, one wide start button
    menu->ShowMain();
    EXPECT_FALSE(Visible(league->Find("DEVAM ET")));
    EXPECT_FALSE(Visible(league->Find("T_SIRADAKİ YARIŞ")));
    EXPECT_EQ(LabelIn(league->Find("YENİ"), "Label")->text, "BAŞLA");
    EXPECT_FLOAT_EQ(engine::UiRect::Of(league->Find("YENİ"))->sizeDelta.x, 300);
    MenuUI::readSeason = saved;
}

TEST_F(Menus, StagePicturesAndTheirTexts) {
    EXPECT_EQ(MenuUI::Surface("buzul"), "BUZ VE KAR");
    EXPECT_EQ(MenuUI::GripText("buzul"), "ÇOK DÜŞÜK");
    // An unknown id still gets a surface text, while its length is shown as a dash.
    EXPECT_EQ(MenuUI::Surface("nowhere"), "KAR VE BUZ");
    EXPECT_EQ(MenuUI::StageLength("nowhere"), "-");
    EXPECT_EQ(MenuUI::StageLength("../../etc/passwd"), "-");
    std::vector<std::string> lines;
    const int hook = engine::Log::AddHook([&](engine::LogLevel, std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(menu->Preview("nowhere"), nullptr);
    EXPECT_EQ(menu->Preview("nowhere"), nullptr);  // cached as missing: one log line, not one a look
    // The hook is removed before the ASSERT and before Outline is called, so only the lines of the
    // two Preview calls are counted.
    engine::Log::RemoveHook(hook);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("StagePreview/nowhere.png"), std::string::npos) << lines[0];
    EXPECT_EQ(menu->Outline("nowhere"), nullptr);
    // The generated pictures of the build: the outline keeps only the route's orange.
    auto pic = menu->Preview(Stages::All[0].id);
    if (!pic) GTEST_SKIP() << "no generated stage pictures here";
    // The same pointer comes back, so a loaded picture is kept and not read again.
    EXPECT_EQ(menu->Preview(Stages::All[0].id), pic);
    auto outline = menu->Outline(Stages::All[0].id);
    ASSERT_NE(outline, nullptr);
    size_t route = 0;
    // Pixels are four bytes each with the alpha last. The outline is a hard mask: 255 on the route
    // and 0 elsewhere, with nothing between.
    for (size_t i = 0; i < outline->Pixels().size(); i += 4) {
        const uint8_t a = outline->Pixels()[i + 3];
        ASSERT_TRUE(a == 0 || a == 255);
        route += a ? 1 : 0;
    }
    EXPECT_GT(route, 500u);
    EXPECT_NE(MenuUI::StageLength(Stages::All[0].id), "-");
    EXPECT_NE(MenuUI::StageLength(Stages::All[0].id).find(" KM"), std::string::npos);
}

}  // namespace
