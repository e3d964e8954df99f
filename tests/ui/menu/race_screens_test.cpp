// The screens around a race, headless: the pause screen's restart count, tiles and give-up card, the
// loading bar's easing, the result screen's lines and buttons, the double-points offer through a
// rewarded ad that pays, closes early or is not there, and the back key on each of them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "common/game_settings.h"
#include "common/net_link.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"

namespace {

using ui_test::Screen;

// A rewarded ad the test ends by hand: reward (or not), then close.
struct HeldAd : Ad {
    std::function<void()> reward;
    void Show(std::function<void()> onReward) override { reward = std::move(onReward); }
};

struct HeldProvider : AdProvider {
    bool fill = true;
    std::vector<std::shared_ptr<HeldAd>> made;
    void SetRequestConfiguration(bool, bool) override {}
    void UpdateConsentInfo(bool, std::function<void(std::string)> done) override { done(""); }
    void LoadAndShowConsentFormIfRequired(std::function<void(std::string)> done) override { done(""); }
    bool CanRequestAds() const override { return true; }
    void Initialize(std::function<void()> done) override { done(); }
    void Load(AdFormat, const std::string&, std::function<void(std::shared_ptr<Ad>, std::string)> done) override {
        if (!fill) return done(nullptr, "no fill");
        auto ad = std::make_shared<HeldAd>();
        made.push_back(ad);
        done(ad, "");
    }
};

class RaceScreens : public ::testing::Test {
  protected:
    Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    int resumed = 0, restarted = 0, toMenu = 0, league = 0;
    std::vector<bool> gaveUp;
    std::vector<std::function<void()>> quitThen;

    void SetUp() override {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Ads::Reset();
        menu = MenuUI::Create();
        menu->onResume = [this] { ++resumed; };
        menu->onRestart = [this] { ++restarted; };
        menu->onQuitToMenu = [this] { ++toMenu; };
        menu->onStartLeague = [this] { ++league; };
        menu->onFinishLast = [this](bool thenMenu) { gaveUp.push_back(thenMenu); };
        menu->onQuitThen = [this](std::function<void()> next) { quitThen.push_back(std::move(next)); };
        s.Frame();
    }
    void TearDown() override {
        Ads::Reset();
        NetLink::active = nullptr;
    }
    static std::string Text(engine::Label* l) { return l ? l->text : "<none>"; }
    engine::Button* Tile(std::string_view text) {
        engine::Node* n = menu->pauseP->Find("Tile_" + std::string(text));
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    engine::Button* ButtonIn(engine::Node* root, std::string_view name) {
        engine::Node* n = root->Find(name);
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    // A press the way a finger makes it, at the button's centre.
    void Press(engine::Button* b) {
        ASSERT_NE(b, nullptr);
        s.Frame();
        s.Click(s.CentreOf(&b->GetNode()));
    }
    static RaceResult Win(int points) {
        RaceResult r;
        r.position = 1;
        r.count = 4;
        r.time = 95.25f;
        r.bestLap = 31.5f;
        r.positionPoints = points > 0 ? points - 1 : 0;
        r.fastestLap = points > 0;
        r.points = points;
        r.cup = points > 0 ? 1 : 0;
        return r;
    }
    void StartAds(bool fill) {
        provider = std::make_shared<HeldProvider>();
        provider->fill = fill;
        Ads::SetProvider(provider);
        Ads::Init(s.e);
        s.Frame(2);
    }
    std::shared_ptr<HeldProvider> provider;
};

TEST_F(RaceScreens, PauseShowsTheRestartsLeftAndLocksTheTileWhenNoneAre) {
    struct Case {
        int left;
        const char* label;
        bool enabled;
    };
    for (const Case& k : std::vector<Case>{{-1, "YENİDEN BAŞLAT", true},
                                           {1, "YENİDEN BAŞLAT  1/1", true},
                                           {0, "YENİDEN BAŞLAT  0/1", false}}) {
        SCOPED_TRACE(k.label);
        menu->restartsLeft = [&k] { return k.left; };
        menu->ShowPause();
        EXPECT_EQ(Text(menu->pauseRestartLabel), k.label);
        EXPECT_TRUE(menu->pauseRestart->GetNode().ActiveInHierarchy());
        EXPECT_EQ(menu->pauseRestart->IsInteractable(), k.enabled);
        const int before = restarted;
        Press(menu->pauseRestart);
        EXPECT_EQ(restarted, before + (k.enabled ? 1 : 0));
    }
    // No game flow to ask: no limit.
    menu->restartsLeft = nullptr;
    menu->ShowPause();
    EXPECT_EQ(Text(menu->pauseRestartLabel), "YENİDEN BAŞLAT");
    EXPECT_TRUE(menu->pauseRestart->IsInteractable());
    EXPECT_EQ(menu->ShownName(), "pause");
    EXPECT_FALSE(menu->topInfo->GetNode().ActiveSelf());
}

TEST_F(RaceScreens, PauseTilesAndTheGiveUpCardFollowTheKindOfRace) {
    // A race whose abandonment loses it: the warning, the finish tile, and the menu tile asks first.
    menu->inLeagueRace = [] { return true; };
    menu->ShowPause();
    EXPECT_TRUE(menu->pauseLeagueRace);
    EXPECT_TRUE(menu->pauseFinish->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(menu->pauseFinishLabel), "YARIŞI BİTİR");
    EXPECT_NE(Text(menu->pauseWarn).find("kaybedersin"), std::string::npos);
    Press(Tile("ANA MENÜ"));
    EXPECT_EQ(toMenu, 0);
    EXPECT_TRUE(menu->loseCard->ActiveInHierarchy());
    EXPECT_TRUE(menu->loseThenMenu);
    // The card's dim takes presses meant for the tiles under it.
    Press(Tile("DEVAM"));
    EXPECT_EQ(resumed, 0);
    Press(menu->loseYes);
    EXPECT_EQ(gaveUp, std::vector<bool>{true});
    EXPECT_FALSE(menu->loseCard->ActiveInHierarchy());

    Press(menu->pauseFinish);
    ASSERT_TRUE(menu->loseCard->ActiveInHierarchy());
    EXPECT_FALSE(menu->loseThenMenu);
    Press(ButtonIn(menu->loseCard, "VAZGEÇ"));
    EXPECT_FALSE(menu->loseCard->ActiveInHierarchy());
    EXPECT_EQ(gaveUp.size(), 1u);
    // Opening the pause again never leaves the card up.
    Press(menu->pauseFinish);
    menu->ShowPause();
    EXPECT_FALSE(menu->loseCard->ActiveInHierarchy());

    // A race without a forfeit: no warning, no finish tile, the menu tile leaves at once.
    menu->inLeagueRace = [] { return false; };
    menu->ShowPause();
    EXPECT_FALSE(menu->pauseFinish->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(menu->pauseWarn), "");
    Press(Tile("ANA MENÜ"));
    EXPECT_EQ(toMenu, 1);
    Press(Tile("DEVAM"));
    EXPECT_EQ(resumed, 1);

    // A LAN race: no restart, no finish, the LAN warning, and the menu tile does not ask.
    NetLink::active = [] { return true; };
    menu->inLeagueRace = [] { return true; };
    menu->ShowPause();
    EXPECT_FALSE(menu->pauseRestart->GetNode().ActiveInHierarchy());
    EXPECT_FALSE(menu->pauseFinish->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(menu->pauseWarn), "Yarıştan çıkarsan sonuncu sayılırsın.");
    Press(Tile("ANA MENÜ"));
    EXPECT_EQ(toMenu, 2);
    EXPECT_FALSE(menu->loseCard->ActiveInHierarchy());
}

TEST_F(RaceScreens, TheSettingsFromThePauseComeBackToIt) {
    menu->ShowPause();
    Press(Tile("AYARLAR"));
    ASSERT_EQ(menu->ShownName(), "settings");
    EXPECT_TRUE(menu->PressBack());
    EXPECT_EQ(menu->ShownName(), "pause");
}

TEST_F(RaceScreens, TheLoadBarEasesForwardAndNeverBack) {
    menu->ShowLoading();
    EXPECT_EQ(Text(menu->loadText), "YÜKLENİYOR  %0");
    menu->SetLoadProgress(0.55f);
    s.Frame(10, 0.02f);  // 0.2 s
    EXPECT_EQ(Text(menu->loadText), "YÜKLENİYOR  %24");
    EXPECT_NEAR(engine::UiRect::Of(&menu->loadFill->GetNode())->sizeDelta.x, 0.24f * 600, 0.5f);
    s.Frame(12, 0.02f);  // 0.44 s: not there yet
    EXPECT_LT(menu->loadShown, 0.55f);
    s.Frame(2, 0.02f);  // 0.48 s
    EXPECT_EQ(Text(menu->loadText), "YÜKLENİYOR  %55");
    menu->SetLoadProgress(0.3f);
    s.Frame(5, 0.02f);
    EXPECT_EQ(Text(menu->loadText), "YÜKLENİYOR  %55");
    EXPECT_FLOAT_EQ(menu->loadShown, 0.55f);
    // Past the end is the end; a fresh start empties it.
    menu->SetLoadProgress(7);
    EXPECT_FLOAT_EQ(menu->loadTarget, 1);
    menu->SetLoadProgress(0);
    EXPECT_EQ(Text(menu->loadText), "YÜKLENİYOR  %0");
    EXPECT_FLOAT_EQ(engine::UiRect::Of(&menu->loadFill->GetNode())->sizeDelta.x, 0);
    // The spinner turns clockwise.
    const float a = engine::UiRect::Of(menu->loadSpin)->Rotation();
    s.Frame(1, 0.1f);
    EXPECT_NE(engine::UiRect::Of(menu->loadSpin)->Rotation(), a);
    EXPECT_EQ(MenuUI::EaseLoad(0.5f, 0.2f, 1), 0.5f);
    EXPECT_FLOAT_EQ(MenuUI::EaseLoad(0, 1, 0.5f), 0.6f);
}

TEST_F(RaceScreens, AResultShowsItsLinesAndTheOfferOnlyWhenThereIsSomethingToDouble) {
    Profile::AddCup(1);
    menu->ShowResult(Win(11));
    EXPECT_EQ(menu->ShownName(), "result");
    EXPECT_EQ(Text(menu->resPos), "1.");
    EXPECT_TRUE(menu->resCup->GetNode().ActiveSelf());
    EXPECT_FLOAT_EQ(menu->resCup->color.g, 0.82f);
    EXPECT_EQ(Text(menu->resCups), "KUPALAR    ALTIN 1   ·   GÜMÜŞ 0   ·   BRONZ 0");
    EXPECT_EQ(Text(menu->resPts), "+11 PUAN");
    EXPECT_EQ(Text(menu->resPtsSub), "sıra 10  +  en hızlı tur 1");
    EXPECT_EQ(Text(menu->resLeague), "");
    EXPECT_EQ(Text(menu->resBtn1Label), "TEKRAR");
    EXPECT_EQ(Text(menu->resStand), "");
    EXPECT_TRUE(menu->bonusCard->ActiveInHierarchy());
    EXPECT_EQ(Text(menu->bonusNoLabel), "HAYIR");
    EXPECT_EQ(Text(menu->bonusText).find("\nŞampiyona"), std::string::npos);
    // It pops in from a third of its size to full in 0.35 s.
    EXPECT_NEAR(MenuUI::BonusScale(0), 0.3f, 1e-6);
    EXPECT_NEAR(MenuUI::BonusScale(0.35f), 1.0f, 1e-6);
    s.Frame(30, 1.0f / 60);
    EXPECT_LT(menu->bonusPopT, 0);
    Press(menu->bonusNo);
    EXPECT_FALSE(menu->bonusCard->ActiveInHierarchy());
    Press(menu->resBtn1);
    EXPECT_EQ(restarted, 1);

    // A forfeit earned nothing: no offer, the line says so, best lap "-" without one.
    RaceResult lost = Win(0);
    lost.position = 4;
    lost.forfeited = true;
    lost.bestLap = 0;
    menu->ShowResult(lost);
    EXPECT_FALSE(menu->bonusCard->ActiveInHierarchy());
    EXPECT_FALSE(menu->resCup->GetNode().ActiveSelf());
    EXPECT_EQ(Text(menu->resBest), "-");
    EXPECT_EQ(Text(menu->resLeague), "YARIŞ KAYBEDİLDİ  ·  PUAN İPTAL");
    EXPECT_EQ(Text(menu->resPtsSub), "sıra 0");

    // A LAN race: no offer, no points tile, no primary button, the standings.
    RaceResult net = Win(11);
    net.net = true;
    net.standings = {"1.   A   01:00.0", "2.   B   ÇIKTI"};
    menu->ShowResult(net);
    EXPECT_FALSE(menu->bonusCard->ActiveInHierarchy());
    EXPECT_FALSE(menu->resPtsTile->ActiveSelf());
    EXPECT_FALSE(menu->resBtn1->GetNode().ActiveSelf());
    EXPECT_EQ(Text(menu->resStand), "1.   A   01:00.0\n2.   B   ÇIKTI");

    // The other buttons of the bottom row.
    menu->ShowResult(Win(0));
    Press(ButtonIn(menu->resultP, "ANA MENÜ"));
    EXPECT_EQ(toMenu, 1);
    Press(ButtonIn(menu->resultP, "GARAJ"));
    ASSERT_EQ(quitThen.size(), 1u);
    quitThen[0]();
    EXPECT_EQ(menu->ShownName(), "garage");
}

TEST_F(RaceScreens, ChampionshipResultsSayWhatComesNext) {
    League::SetPendingOpponents(10);
    League::SetPendingRaces(13);
    League::NewSeason();
    RaceResult r = Win(11);
    r.league = true;
    r.leaguePoints = 11;
    menu->ShowResult(r);
    EXPECT_NE(Text(menu->bonusText).find("\nŞampiyona puanına dokunulmaz."), std::string::npos);
    EXPECT_EQ(Text(menu->resLeague),
              "ŞAMPİYONA PUANI  +11     GENEL SIRA  " + std::to_string(League::PlayerRank()) + ".");
    EXPECT_EQ(Text(menu->resBtn1Label), "SONRAKİ YARIŞ");
    Press(menu->bonusNo);
    Press(menu->resBtn1);
    EXPECT_EQ(league, 1);

    // The last race: the standings for third or lower, the ceremony for the first two.
    struct Case {
        int playerPlace;
        const char* button;
    };
    for (const Case& k : std::vector<Case>{{3, "SIRALAMA"}, {2, "MADALYA TÖRENİ"}}) {
        SCOPED_TRACE(k.button);
        League::NewSeason();
        std::vector<int> places(size_t(League::DriverCount()));
        for (size_t d = 0; d < places.size(); ++d) places[d] = int(d) + 1;
        const int me = League::PlayerIndex();
        std::swap(places[size_t(k.playerPlace - 1)], places[size_t(me)]);
        while (!League::SeasonOver()) League::Submit(places, 0);
        ASSERT_EQ(League::PlayerRank(), k.playerPlace);
        menu->ShowResult(r);
        EXPECT_EQ(Text(menu->resBtn1Label), k.button);
        EXPECT_EQ(Text(menu->resLeague), "SEZON BİTTİ  —  SIRALAMA " + std::to_string(k.playerPlace) + ".");
        quitThen.clear();
        Press(menu->bonusNo);
        Press(menu->resBtn1);
        ASSERT_EQ(quitThen.size(), 1u);
    }
    int podium = 0;
    menu->onPodium = [&podium] { ++podium; };
    quitThen[0]();
    EXPECT_EQ(podium, 1);

    r.forfeited = true;
    menu->ShowResult(r);
    EXPECT_EQ(Text(menu->resLeague), "YARIŞ KAYBEDİLDİ  ·  PUAN İPTAL");
}

TEST_F(RaceScreens, TheRewardedAdDoublesThePointsOnlyWhenEarned) {
    StartAds(true);
    ASSERT_TRUE(Ads::RewardedReady());
    menu->ShowResult(Win(12));
    const int before = Profile::Balance();

    // Closed before its reward: nothing paid, the offer stays to try again.
    Press(menu->bonusYes);
    ASSERT_FALSE(provider->made.empty());
    std::shared_ptr<HeldAd> first = provider->made[0];
    ASSERT_TRUE(first->onClosed);
    first->onClosed();
    s.Frame(2);
    EXPECT_EQ(Profile::Balance(), before);
    EXPECT_EQ(Text(menu->bonusText), "Reklam şu an hazır değil, daha sonra tekrar dene.");
    EXPECT_TRUE(menu->bonusYes->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(menu->resPts), "+12 PUAN");

    // Watched to its reward, then closed: paid once, the tile doubled.
    ASSERT_TRUE(Ads::RewardedReady());
    Press(menu->bonusYes);
    std::shared_ptr<HeldAd> second = provider->made.back();
    ASSERT_NE(second, first);
    ASSERT_TRUE(second->reward);
    second->reward();
    second->onClosed();
    s.Frame(2);
    EXPECT_EQ(Profile::Balance(), before + 12);
    EXPECT_EQ(Text(menu->bonusText), "+12 PUAN EKLENDİ");
    EXPECT_FALSE(menu->bonusYes->GetNode().ActiveInHierarchy());
    EXPECT_EQ(Text(menu->bonusNoLabel), "TAMAM");
    EXPECT_EQ(Text(menu->resPts), "+24 PUAN");
    EXPECT_EQ(Text(menu->resPtsSub), "2 KATI");
    // Accepted once per result.
    menu->GiveBonus();
    s.Frame(2);
    EXPECT_EQ(Profile::Balance(), before + 12);
}

TEST_F(RaceScreens, ARewardForAnEarlierResultIsPaidWithoutRewritingTheNewOne) {
    StartAds(true);
    menu->ShowResult(Win(12));
    Press(menu->bonusYes);
    std::shared_ptr<HeldAd> ad = provider->made.front();  // the rewarded one, loaded first
    const int before = Profile::Balance();
    menu->ShowResult(Win(5));  // the next race's result came while the ad was up
    ad->reward();
    ad->onClosed();
    s.Frame(2);
    EXPECT_EQ(Profile::Balance(), before + 12);
    EXPECT_EQ(Text(menu->resPts), "+5 PUAN");
    EXPECT_TRUE(menu->bonusYes->GetNode().ActiveInHierarchy());
}

TEST_F(RaceScreens, NoAdReadyNeverBlocksTheResult) {
    StartAds(false);
    menu->ShowResult(Win(12));
    Press(menu->bonusYes);
    s.Frame(2);
    EXPECT_EQ(Text(menu->bonusText), "Reklam şu an hazır değil, daha sonra tekrar dene.");
    Press(menu->bonusNo);
    EXPECT_FALSE(menu->bonusCard->ActiveInHierarchy());
    Press(menu->resBtn1);
    EXPECT_EQ(restarted, 1);
}

TEST_F(RaceScreens, TheBackKeyClosesACardFirst) {
    // The pause: the card closes; without a card the game flow resumes (the shell has no "<" here).
    menu->inLeagueRace = [] { return true; };
    menu->ShowPause();
    menu->ConfirmLose("", false);
    EXPECT_TRUE(menu->PressBack());
    EXPECT_FALSE(menu->loseCard->ActiveInHierarchy());
    EXPECT_EQ(menu->ShownName(), "pause");
    EXPECT_FALSE(menu->PressBack());
    EXPECT_TRUE(gaveUp.empty());
    // The result and loading screens have no way back of their own.
    menu->ShowResult(Win(0));
    EXPECT_FALSE(menu->PressBack());
    EXPECT_EQ(menu->ShownName(), "result");
    menu->ShowLoading();
    EXPECT_FALSE(menu->PressBack());
    EXPECT_EQ(menu->ShownName(), "loading");
}

}  // namespace
