// The menu shell: owns the seventeen screen panels on "MenuCanvas", shows one at a time with a short
// fade-in, keeps the top information line, refreshes the screens from the profile, the settings and
// the championship, and reports the player's decisions to the game flow through fixed callbacks.
// Each screen's panel is built in a file of its own (main_screen.cpp, free_race_screen.cpp, ...).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/race_records.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/routine.h"
#include "ui/menu/garage_screen.h"
#include "ui/menu/menu_widgets.h"
#include "ui/menu/season_view.h"

namespace engine {
class Canvas;
class GroupAlpha;
class InputField;
class RawImage;
class Rng;
class Texture;
}  // namespace engine

struct CarDef;

// A stage picture: the tinted rounded background and the route outline over it.
struct StagePicView {
    engine::Image* bg = nullptr;
    engine::RawImage* line = nullptr;
    engine::Vec2 size{0};
    float pad = 0;
};

class MenuUI : public engine::Component, public MenuWidgets {
  public:
    // Callbacks towards the game flow.
    std::function<void()> onStartLeague, onResume, onRestart, onQuitToMenu, onCameraNext, onSettingsChanged,
        onPodium;
    std::function<void(RaceConfigPtr)> onStartFree;
    std::function<void(std::function<void()>)> onQuitThen;
    std::function<void(bool)> onFinishLast;
    std::function<void(const CarDef&, int)> onShowcase;
    std::function<void(int, int)> onPaint;
    std::function<void(const std::string&)> onScreenChanged;
    // Leaves the application (the exit button); the game flow sets it.
    std::function<void()> onQuit;
    // What the menus show of the championship.
    static inline std::function<SeasonView()> readSeason = [] { return SeasonView::Read(); };
    // What the pause screen asks of the race under way (the game flow sets them; none: a free race
    // without a restart limit, as in the diagnostics' pictures).
    std::function<int()> restartsLeft;  // -1: no limit
    std::function<bool()> inLeagueRace;  // giving up loses the race and its points

    engine::Canvas* canvas = nullptr;
    engine::Node* bars = nullptr;
    engine::Label* topInfo = nullptr;
    engine::Node *mainP = nullptr, *leagueP = nullptr, *freeP = nullptr, *garageP = nullptr,
                 *settingsP = nullptr, *pauseP = nullptr, *resultP = nullptr, *loadingP = nullptr,
                 *nameP = nullptr, *leagueMenuP = nullptr, *raceMenuP = nullptr, *scoresP = nullptr,
                 *careerP = nullptr, *howP = nullptr, *netMenuP = nullptr, *netJoinP = nullptr,
                 *netLobbyP = nullptr;
    std::vector<engine::Node*> all;
    engine::Weak<engine::GroupAlpha> shownGroup;
    float fade = 1;
    RefreshList refreshLeague, refreshFree, refreshGarage, refreshSettings, refreshCareer, refreshLeagueMenu,
        refreshScores, refreshNetLobby, refreshNetJoin;
    double nextGarageTick = 0;
    int pauseFinishArmed = -10;
    float bonusPopT = -1;
    int prevBody = -1, prevTrim = -1;
    // Until when (real seconds) the trial, paint and chest buttons say that no ad is ready.
    double trialMsgUntil = 0, paintAdMsgUntil = 0, chestMsgUntil = 0;
    // The garage screen (garage_screen.cpp) and the main menu's chest card (chest_card.cpp).
    GarageParts garage;
    ChestParts chest;
    std::string noticeText;

    // The free-race screen.
    int freeStage = 0, freeTod = 2, freeWeather = 0;
    bool timeAttack = false, netSetup = false;
    int netLimit = 5, netBots = 0;
    int garageIndex = 0;
    static inline int lastQuickStage = -1;
    engine::Label* freeTitle = nullptr;
    engine::InputField* nameInput = nullptr;
    std::function<void()> nameDone;
    std::map<std::string, std::shared_ptr<engine::Texture>, std::less<>> previews, outlines;
    float loadProgress = 0;

    // The pause screen.
    engine::Button *pauseRestart = nullptr, *pauseFinish = nullptr;
    engine::Label *pauseRestartLabel = nullptr, *pauseFinishLabel = nullptr, *pauseHomeLabel = nullptr,
                  *pauseWarn = nullptr;
    bool pauseLeagueRace = false;
    engine::Node* loseCard = nullptr;
    engine::Button* loseYes = nullptr;
    bool loseThenMenu = false;
    // The loading screen: the bar eases from what it shows towards what was reported.
    engine::Label* loadText = nullptr;
    engine::Image* loadFill = nullptr;
    engine::Node* loadSpin = nullptr;
    float loadShown = 0, loadTarget = 0;
    // The result screen.
    engine::Label *resPos = nullptr, *resCups = nullptr, *resTime = nullptr, *resBest = nullptr,
                  *resPts = nullptr, *resPtsSub = nullptr, *resLeague = nullptr, *resStand = nullptr,
                  *resBtn1Label = nullptr;
    engine::Image* resCup = nullptr;
    engine::Node* resPtsTile = nullptr;
    engine::Button* resBtn1 = nullptr;
    std::function<void()> resAct1;
    std::optional<RaceResult> resLast;
    engine::Node* bonusCard = nullptr;
    engine::Label *bonusTitle = nullptr, *bonusText = nullptr, *bonusNoLabel = nullptr;
    engine::Button *bonusYes = nullptr, *bonusNo = nullptr;

    static MenuUI* Create();
    void Build();
    void Show(engine::Node* p, const std::string& name, bool info);
    void HideAll();
    void RefreshTopInfo();
    // The node of the panel shown now, or none; its screen name.
    engine::Node* Shown() const;
    const std::string& ShownName() const { return shownName_; }
    engine::Node* NewPanel(const std::string& name);
    // The back key: presses the shown screen's "<" button; false when it has none.
    bool PressBack();
    // The settings callback an option that is not a race option fires.
    std::function<void()> SettingsHook();

    // Screens of this shell's own files.
    void ShowMain();
    void ShowName(std::function<void()> done);
    void SubmitName();
    void ShowHowTo();
    void ShowRaceMenu();
    void ShowFree();
    void SetTimeAttack(bool on);
    void ShowNetSetup();
    void StartQuickRace(const std::string& carId = "");
    void StartTraining();
    void StartFreeRace();
    // The screens around a race (pause_screen.cpp, loading_screen.cpp, result_screen.cpp).
    void ShowPause();
    // The give-up confirmation over the pause screen; thenMenu: to the menu without the result.
    void ConfirmLose(std::string_view label, bool thenMenu);
    void ShowLoading();
    void SetLoadProgress(float v);
    void ApplyLoad();
    // The loading bar's per-frame easing: at most 1.2 of its length a second, never backwards.
    static float EaseLoad(float shown, float target, float dt);
    void ShowResult(const RaceResult& r);
    // The double-points offer's ad button.
    void GiveBonus();
    // The offer's size while it pops in, t seconds after it appeared.
    static float BonusScale(float t);
    // Leaves the race for the menu, then runs next there.
    void QuitThen(std::function<void()> next);
    // The settings screen (settings_screen.cpp): back is where its "<" returns.
    void ShowSettings(std::function<void()> back);
    void ShowSettingsTab(int tab);
    int SettingsTab() const { return settings_.tab; }
    // The garage (garage_screen.cpp).
    void ShowGarage();
    void SyncPaintPreview();
    void GarageScrollToCurrent();
    void ShowcaseNow();
    void ChangeCar(int d);
    void PickCar(int index);  // a row pressed
    void ChangePaint(bool body, int d);
    void SelectCar();
    void SelectPaint();
    void TrialRace();
    void RefreshGarage();
    // The chest card (chest_card.cpp): builds it and returns its refresh.
    std::function<void()> BuildChestCard(engine::Node* parent, engine::Vec2 pos, engine::Vec2 size);
    void OpenChest();
    void RefreshChest();
    void ChestRefreshLater();
    void PaintAdLater();
    // Screens whose contents come later: their panels exist with a head and a way back.
    void ShowLeague();
    void ShowLeagueEntry();
    void ShowLeagueNew();
    void ShowCareer();
    void ShowScores();
    void ShowNetMenu();
    const CarDef& Cur() const;

    engine::Button* MainCard(engine::Node* p, const std::string& name, std::string_view title,
                             std::string_view sub, engine::Vec2 pos, engine::Vec2 size, engine::Color edge,
                             std::function<void()> click, engine::Label** subText);
    static void ModeIcon(engine::Node* p, int kind, float cx, float cy, engine::Color col, engine::Color back);

    // Stage pictures.
    std::shared_ptr<engine::Texture> Preview(std::string_view id);
    std::shared_ptr<engine::Texture> Outline(std::string_view id);
    static engine::Color StageTint(std::string_view id);
    static std::string_view Surface(std::string_view id);
    static std::string_view GripText(std::string_view id);
    static StagePicView StagePic(engine::Node* parent, engine::Vec2 pos, engine::Vec2 size, float pad,
                                 float labelH = 0);
    void SetStagePic(const StagePicView& view, std::string_view id);
    static std::string StageLength(std::string_view id);

    // The championship and record screens (league_screen.cpp, records_screen.cpp).
    int leagueStep = 0;  // championship menu: 0 overview, 1 confirm, 2 new season's settings
    int scoreStage = 0;  // the stage the records screen shows
    void RefreshLeague();
    void RefreshLeagueMenu();
    void RefreshScores();
    void RefreshCareer();
    // "SEZON s      YARIŞ i / n      SIRAN  r."
    static std::string SeasonLine(int season, int raceIndex, int raceCount, int rank);
    // The drivers of the standings table: the first `rows`, the last one replaced by the player's own
    // when the player ranks lower.
    static std::vector<int> StandingsRows(const std::vector<int>& standings, int player, int rows);
    static std::string WinRate(int races, int wins);
    static std::string AveragePlace(int placeSum, int counted);
    static std::string DriveHours(float seconds);
    static std::string FavouriteCar();
    static float ChartBar(int count, int most);

    // Rules kept apart so that they can be checked alone.
    // A quick race's stage: uniform over count stages, never last again while there is a choice.
    static int PickQuickStage(engine::Rng& rng, int count, int last);
    // The stored form of a typed name: blanks trimmed, control characters dropped, at most 14
    // characters, upper-cased by Turkish rules; empty gives "PİLOT".
    static std::string CleanName(std::string_view typed);
    static std::string TurkishUpper(std::string_view s);
    // The free screen's tile height for a number of stages, and its option-row spacing for n rows.
    static float TileHeight(int stages);
    static float RowSpacing(int rows);

  protected:
    void Update() override;

  private:
    engine::Node* BuildMain();
    engine::Node* BuildFree();
    engine::Node* BuildName();
    engine::Node* BuildRaceMenu();
    engine::Node* BuildHowTo();
    engine::Node* BuildGarage();
    void BuildGarageList(engine::Node* p);
    void BuildGarageShow(engine::Node* p);
    void BuildGarageFeatures(engine::Node* p);
    void BuildGaragePaint(engine::Node* p);
    engine::Routine RefreshLater(float seconds);
    engine::Node* BuildPending(const std::string& node, std::string_view title, std::function<void()> back);
    engine::Node* BuildSettings();
    void LeaveSettings();
    engine::Node* BuildLoading();
    engine::Node* BuildLeague();
    engine::Node* BuildLeagueMenu();
    engine::Node* BuildScores();
    engine::Node* BuildCareer();
    engine::Node* BuildPause();
    engine::Node* BuildResult();
    engine::Button* BigTile(engine::Node* p, std::string_view text, bool accent, std::function<void()> click);
    void FrameLoading(float realTime, float dt);
    void FrameBonus(float dt);
    void RefreshMain();

    std::string shownName_ = "none";
    // The main screen's parts that its refresh rewrites.
    struct MainParts {
        engine::Label *hello = nullptr, *car = nullptr, *garageSub = nullptr, *careerSub = nullptr,
                      *season = nullptr, *rank = nullptr, *nextHead = nullptr, *stage = nullptr,
                      *info = nullptr;
        engine::Button *cont = nullptr, *fresh = nullptr;
        engine::Image* segs[20] = {};
        engine::RawImage* pic = nullptr;
    } main_;
    struct FreeParts {
        std::vector<engine::Image*> tiles;
        std::vector<StagePicView> pics;
        bool picsSet = false;
        engine::Label *stageName = nullptr, *stageSub = nullptr;
        engine::Node *laps = nullptr, *opponents = nullptr, *difficulty = nullptr, *players = nullptr,
                     *bots = nullptr, *tod = nullptr, *weather = nullptr, *car = nullptr;
        engine::Button* start = nullptr;
    } free_;
    engine::Image* loadBar_ = nullptr;
    struct LeagueRow {
        engine::Image* bg = nullptr;
        std::array<engine::Label*, 4> cells{};
    };
    struct LeagueParts {
        engine::Label* line = nullptr;
        std::vector<engine::Image*> circles;
        std::vector<engine::Label*> numbers;
        std::vector<LeagueRow> rows;
        engine::Label *nextHead = nullptr, *nextName = nullptr, *laps = nullptr, *tod = nullptr, *diff = nullptr,
                      *message = nullptr, *after = nullptr;
        engine::Node* tiles = nullptr;
        StagePicView pic;
        engine::Button* button = nullptr;
    } league_;
    struct LeagueMenuParts {
        engine::Label *status = nullptr, *detail = nullptr;
        std::array<engine::Node*, 3> steps{};
        engine::Button* cont = nullptr;
    } leagueMenu_;
    struct ScoreRow {
        engine::Image* bg = nullptr;
        std::array<engine::Label*, 3> cells{};
    };
    struct ScoreParts {
        StagePicView pic;
        engine::Label *name = nullptr, *sub = nullptr, *desc = nullptr, *counter = nullptr;
        std::vector<ScoreRow> rows;
    } scores_;
    struct CareerParts {
        std::array<engine::Label*, 9> values{};
        std::array<engine::Label*, 3> cups{};
        engine::Label* fav = nullptr;
        std::array<engine::Image*, 10> bars{};
        std::array<engine::Label*, 10> counts{};
        float chartBase = 44;
        float chartArea = 0;  // the chart's height for the tallest bar; 0: the full 560
    } career_;
    int resultSerial_ = 0;  // which result a rewarded ad answers for
    bool bonusTaken_ = false;
    std::function<void()> settingsBack_;
    // The settings screen's pages and tab buttons; the open tab survives leaving the screen.
    struct SettingsParts {
        std::array<engine::Node*, 4> pages{};
        std::array<engine::Button*, 4> tabs{};
        int tab = 0;
    } settings_;
};
