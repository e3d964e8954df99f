// Every text the player sees fits its box in every language: each menu panel the shell owns (walked
// from its panel list, so screens added later are checked too), the states of the race screens, the
// HUD and the ads consent dialog, shown in each of the twelve languages. A label fails when its text
// laid out at the smallest size it may shrink to (its best-fit or word-fit minimum, else its size) is
// wider than its rectangle, or taller than a rectangle that cuts lines off, or when no font of the
// chain has a glyph for one of its characters. Headless: layout needs the fonts, not a GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/text/font_library.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "loc/loc.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "support/ui_fixture.h"
#include "ui/fit_words.h"
#include "ui/house_ads.h"
#include "ui/hud_ui.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/roster.h"
#include "world/stages.h"
#include "world/time_of_day.h"
#include "world/weather.h"

namespace {

using ui_test::Screen;

// Slack for rounding in the layout, in canvas units.
constexpr float Slack = 1.5f;

// The smallest size a label may be drawn at.
int SmallestSize(engine::Label& l) {
    if (l.bestFit) return std::max(1, std::min(l.minSize, l.maxSize));
    if (auto* fit = l.GetNode().GetComponent<FitWords>(); fit && fit->Enabled())
        return std::min(fit->minSize, l.fontSize);
    return l.fontSize;
}

// Letters only Turkish writes: a text that shows one in another language was not translated.
bool TurkishLetter(const std::string& text) {
    for (const char* t : {"ı", "İ", "ş", "Ş", "ğ", "Ğ"})
        if (text.find(t) != std::string::npos) return true;
    return false;
}

// What is wrong with a label's text in its box, or nothing.
std::string Misfit(engine::Label& l) {
    if (int missing = l.MissingGlyphCount(); missing > 0)
        return std::to_string(missing) + " character(s) without a glyph in the font chain";
    const engine::Rect2 box = engine::UiRect::Of(&l.GetNode())->GetRect();
    const int size = SmallestSize(l);
    engine::TextSettings s;
    s.size = float(size);
    s.style = l.style;
    s.align = l.alignment;
    s.lineSpacing = l.lineSpacing;
    const bool wraps = l.horizontalOverflow == engine::HorizontalOverflow::Wrap;
    if (wraps) s.wrapWidth = std::max(box.Width(), 1e-3f);
    const engine::Vec2 need = l.Font().Measure(l.text, s);
    if (need.x > box.Width() + Slack)
        return "needs " + std::to_string(int(need.x + 0.5f)) + " wide at size " + std::to_string(size) +
               ", box is " + std::to_string(int(box.Width() + 0.5f));
    // Lines a truncating label cannot hold are cut; a wrapping one spills its last lines out of the box.
    if ((wraps || l.verticalOverflow == engine::VerticalOverflow::Truncate) && need.y > box.Height() + Slack)
        return "needs " + std::to_string(int(need.y + 0.5f)) + " high at size " + std::to_string(size) +
               (wraps ? " (wrapped)" : " (lines are cut)") + ", box is " + std::to_string(int(box.Height() + 0.5f));
    return "";
}

class TextFit : public ::testing::Test {
  protected:
    Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    std::vector<std::string> misfits;

    void SetUp() override {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Ads::Reset();
        Profile::SetPlayerName("PILOT");
        s.e.prefs.SetInt("howto.seen", 1);
    }
    void TearDown() override {
        Loc::Language(0);
        Ads::Reset();
    }

    // The shown state of root in every language; each misfit is kept as "screen / language / label".
    void CheckAllLanguages(engine::Node* root, const std::string& screen) {
        ASSERT_NE(root, nullptr) << screen;
        for (int lang = 0; lang < Loc::Count; ++lang) {
            Loc::Language(lang);
            s.Frame(2);  // labels follow the language after the frame's updates
            std::vector<engine::Label*> labels;
            root->GetComponentsInChildren(labels);  // active ones only
            for (engine::Label* l : labels) {
                if (l->text.empty() || l->color.a <= 0.01f) continue;
                std::string why = Misfit(*l);
                if (why.empty() && lang != 0 && TurkishLetter(l->text)) why = "left in Turkish";
                if (!why.empty())
                    misfits.push_back(screen + " / " + std::string(Loc::Names[size_t(lang)]) + " / " +
                                      l->GetNode().Name() + " \"" + l->text + "\": " + why);
            }
        }
        Loc::Language(0);
        s.Frame(2);
    }
    void ExpectNoMisfits() {
        std::string all;
        for (const std::string& m : misfits) all += "\n  " + m;
        EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << all;
    }

    // A panel of the shell, shown the way the game shows it (with its refreshers run); a panel the
    // shell gained later without a case here is shown plainly.
    void ShowPanel(engine::Node* p) {
        if (p == menu->mainP) menu->ShowMain();
        else if (p == menu->nameP) {
            Profile::SetPlayerName("");
            menu->ShowName([] {});
            Profile::SetPlayerName("PILOT");
        } else if (p == menu->howP) menu->ShowHowTo();
        else if (p == menu->raceMenuP) menu->ShowRaceMenu();
        else if (p == menu->freeP) {
            menu->SetTimeAttack(false);
            menu->ShowFree();
        } else if (p == menu->leagueP) menu->ShowLeague();
        else if (p == menu->leagueMenuP) menu->ShowLeagueEntry();
        else if (p == menu->garageP) menu->ShowGarage();
        else if (p == menu->settingsP) menu->ShowSettings([this] { menu->ShowMain(); });
        else if (p == menu->scoresP) menu->ShowScores();
        else if (p == menu->careerP) menu->ShowCareer();
        else if (p == menu->pauseP) menu->ShowPause();
        else if (p == menu->loadingP) {
            menu->ShowLoading();
            menu->SetLoadProgress(0.5f);
        } else if (p == menu->resultP) menu->ShowResult(GameFlow_SampleResult());
        else if (p == menu->netMenuP) menu->ShowNetMenu();
        else menu->Show(p, p->Name(), true);
        s.Frame(20);  // past the fade-in
    }
    // A championship result with every line filled: second of eleven, fastest lap, a cup.
    static RaceResult GameFlow_SampleResult() {
        RaceResult r;
        r.position = 2;
        r.count = 11;
        r.time = 252.6f;
        r.bestLap = 82.4f;
        r.positionPoints = 7;
        r.fastestLap = true;
        r.points = 8;
        r.leaguePoints = 8;
        r.cup = 2;
        r.league = true;
        return r;
    }
};

TEST_F(TextFit, EveryMenuPanelInEveryLanguage) {
    menu = MenuUI::Create();
    ASSERT_FALSE(menu->all.empty());
    const std::vector<engine::Node*> panels = menu->all;
    for (engine::Node* p : panels) {
        if (!p) continue;
        ShowPanel(p);
        CheckAllLanguages(&menu->canvas->GetNode(), p->Name());
    }
    ExpectNoMisfits();
}

TEST_F(TextFit, TheStatesOfTheScreensInEveryLanguage) {
    menu = MenuUI::Create();
    League::NewSeason();
    // The main menu once the season is over.
    const auto readSeason = MenuUI::readSeason;
    MenuUI::readSeason = [] {
        SeasonView v = SeasonView::Read();
        v.over = true;
        return v;
    };
    menu->ShowMain();
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "main season over");
    MenuUI::readSeason = readSeason;
    // The championship menu's confirmation and new-season steps.
    menu->ShowLeagueNew();
    menu->leagueStep = 1;
    menu->RefreshLeagueMenu();
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "leaguemenu confirm");
    menu->leagueStep = 2;
    menu->RefreshLeagueMenu();
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "leaguemenu new season");
    menu->SetTimeAttack(true);
    menu->ShowFree();
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "free time attack");
    menu->ShowNetSetup();
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "free LAN room");
    // Every tab of the settings.
    menu->ShowSettings([this] { menu->ShowMain(); });
    for (int tab = 0; tab < 4; ++tab) {
        menu->ShowSettingsTab(tab);
        s.Frame(20);
        CheckAllLanguages(&menu->canvas->GetNode(), "settings tab " + std::to_string(tab));
    }
    // The pause of a championship race and its give-up card.
    menu->restartsLeft = [] { return 1; };
    menu->inLeagueRace = [] { return true; };
    menu->ShowPause();
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "pause championship");
    menu->ConfirmLose("", true);
    s.Frame(20);
    CheckAllLanguages(&menu->canvas->GetNode(), "pause give-up card");
    // Results: with the double-points offer, after it, given up, and a LAN race.
    menu->ShowResult(GameFlow_SampleResult());
    s.Frame(30);
    CheckAllLanguages(&menu->canvas->GetNode(), "result with offer");
    if (menu->bonusNo) menu->bonusNo->Click();
    s.Frame(30);
    CheckAllLanguages(&menu->canvas->GetNode(), "result");
    RaceResult lost;
    lost.position = 20;
    lost.count = 20;
    lost.time = 44.0f;
    lost.forfeited = true;
    lost.league = true;
    menu->ShowResult(lost);
    s.Frame(30);
    CheckAllLanguages(&menu->canvas->GetNode(), "result given up");
    ExpectNoMisfits();
}

TEST_F(TextFit, EveryChoiceOfTheFreeRaceAndGarageInEveryLanguage) {
    menu = MenuUI::Create();
    menu->SetTimeAttack(false);
    menu->ShowFree();
    for (int stage = 0; stage < Stages::Count; ++stage) {
        menu->freeStage = stage;
        menu->freeTod = stage % int(TimeOfDay::All.size());
        menu->freeWeather = stage % int(Weather::Names.size());
        GameSettings::Difficulty = stage % 3;
        menu->SetTimeAttack(false);  // runs the screen's refreshers
        s.Frame(3);
        CheckAllLanguages(&menu->canvas->GetNode(), "free " + std::string(Stages::At(stage).id));
    }
    for (int car = 0; car < Roster::Count; ++car) {
        menu->garageIndex = car;
        menu->ShowGarage();
        s.Frame(20);
        CheckAllLanguages(&menu->canvas->GetNode(), "garage " + std::string(Roster::All[size_t(car)].id));
    }
    ExpectNoMisfits();
}

TEST_F(TextFit, TheHudInEveryLanguage) {
    HudUI* hud = HudUI::Create();
    hud->SetVisible(true);
    hud->SetSpeed(187, 210);
    hud->SetTime(252.6f);
    hud->SetLap(2, 3);
    hud->SetPosition(12, 20);
    hud->SetBestLap(82.4f);
    hud->SetBonus(1250);
    hud->SetWeather(3);
    hud->LapBanner(2, 3, HudUI::FormatTime(82.4f));
    hud->Stunt("AKROBASİ PUANI +1250   DÖNÜŞ 2   3.4 sn");
    hud->Flash("TERS YÖN!", 100);
    for (int mode = 0; mode < 3; ++mode)
        for (int step = 0; step < RaceManager::HintCount; ++step) {
            const std::string_view hint = RaceManager::HintText(step, mode);
            if (hint.empty()) continue;
            hud->Hint(hint, 100);
            s.Frame(3);
            CheckAllLanguages(&hud->GetNode(), "hud hint " + std::to_string(mode) + "." + std::to_string(step));
        }
    hud->LapBanner(3, 3, HudUI::FormatTime(81.9f));
    s.Frame(3);
    CheckAllLanguages(&hud->GetNode(), "hud last lap");
    hud->Hint("Diğer yarışçılar bekleniyor...", 100);
    s.Frame(3);
    CheckAllLanguages(&hud->GetNode(), "hud waiting");
    ExpectNoMisfits();
}

TEST_F(TextFit, TheAdsConsentDialogInEveryLanguage) {
    s.e.prefs.SetInt(HouseAds::ConsentKey, -1);
    HouseAds ads;
    bool answered = false;
    ads.LoadAndShowConsentFormIfRequired([&answered](std::string) { answered = true; });
    s.Frame(2);
    engine::Node* dialog = s.e.Find("ConsentCanvas");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(answered);
    CheckAllLanguages(dialog, "ads consent");
    ExpectNoMisfits();
}

}  // namespace
