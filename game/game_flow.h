// The single owner of the game state: switches between the menu and races, loads stages, starts,
// pauses, restarts and leaves races, and logs the frame rate every two seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/routine.h"
#include "common/race_records.h"

class CarController;
class FollowCamera;
class GarageSet;
class HudUI;
class MenuUI;
struct CarDef;
class RaceManager;

class GameFlow : public engine::Component {
public:
    enum class State { Loading = 0, Menu = 1, Race = 2, Paused = 3 };
    static const char* StateName(State s);

    static GameFlow* Instance;
    static bool Flat;  // "-flat": every stage load builds the flat fallback stage
    static bool NoWarmUp;  // "-nowarmup": no warm-up draw at a race's load (first-time states still logged)

    State state = State::Loading;
    engine::Weak<engine::Node> cam;
    engine::Weak<FollowCamera> follow;  // the chase camera on the main camera
    engine::Weak<RaceManager> race;
    engine::Weak<HudUI> hud;  // made once at start-up, shown only in races
    engine::Weak<MenuUI> menu;  // every menu screen, made once at start-up
    engine::Weak<CarController> showcase;  // the car behind the menus, or none
    engine::Weak<GarageSet> garage;        // the showroom behind the garage screen
    RaceConfigPtr cfg;
    int stageScene = 0;                      // handle of the loaded stage scene, 0 for none
    std::optional<std::string> loadedStage;  // stage id, "fallback", or none
    float orbit = 0;
    std::string screen = "none";
    bool inGarage = false;
    bool busy = false;
    RaceResultPtr DebugLast;
    float loadLo = 0, loadHi = 1;
    float loadShown = 0;  // what the loading bar shows
    std::function<void()> afterMenu;
    bool ceremony = false;
    bool quitAfterFinish = false;  // set by giving up "to the menu", cleared by OnFinished
    std::vector<engine::Weak<engine::Node>> hiddenPickups;
    int leagueRestarts = 0;

    // The podium ceremony: plays at center with its row along across, the drivers of top on their
    // steps under the title head, and calls done when it is over. None: over at once.
    using PodiumPlay = std::function<void(engine::Vec3 center, engine::Vec3 across, std::vector<int> top,
                                          std::string head, std::function<void()> done)>;
    static inline PodiumPlay PlayPodium;
    // Ends every ceremony under way at once, without its done: what it built goes, the camera and
    // the stage come back. None: nothing to end.
    static inline std::function<void()> StopPodium;
    // The race end's or the season-end ceremony's routine while it runs.
    engine::RoutineRef ceremonyRun;
    float fpsT = 0;
    int fpsFrames = 0;
    float fpsWorst = 0;
    uint64_t gcLast = 0;
    bool tracingRace = false;  // KARVELO_ALLOC_STACKS: this FPS window is being traced

    bool InMenu() const { return state == State::Menu; }
    bool InRace() const;
    bool InLeagueRace() const;
    int RestartsLeft() const;
    engine::Node* DebugPlayer() const;

    void StartRace();
    void StartFree(RaceConfigPtr config);  // quick race, free race, training
    void StartLeague();                    // the season's next race (game/league_race.cpp)
    void ToMenu();
    void QuitToMenu();
    void QuitThen(std::function<void()> next);
    void Pause();
    void Resume();
    void Restart();
    void LoadProgress(float v);

    engine::Routine LoadStage(int stageIndex, int timeOfDay);
    engine::Routine ToMenuRoutine();
    engine::Routine StartRaceRoutine();
    void EnsureFallbackStage();
    int IndexOfLoaded() const;
    void OnScreenChanged(const std::string& s);
    void SpawnShowcase(const CarDef& def, int livery);
    // The race end: recording, the ceremony where one is due, the interstitial every third race, the
    // result screen (game/race_end.cpp).
    void OnFinished(RaceResultPtr r);
    engine::Routine AfterFinishLine(RaceResultPtr r, std::vector<int> top, std::string head);
    engine::Routine PodiumRoutine(std::vector<int> top, std::string head, std::function<void()> after);
    void ShowAfterCeremony(RaceResultPtr r);
    // Giving up from the pause screen; thenMenu: straight to the menu, no result screen.
    void OnFinishLast(bool thenMenu);
    // The season-end ceremony the result screen offers.
    void OnPodium();
    // Leaving for the menu or a race: the ceremony and whatever was to follow it end here.
    void StopCeremony();
    // The podium title for the player's place.
    static const char* PodiumHead(int position);
    // Drivers in places 1, 2, 3 as far as they exist.
    static std::vector<int> PodiumTop(const RaceResult& r);
    // Every third race ended shows an interstitial first (not the training or LAN races).
    static bool InterstitialDue(const RaceConfig* cfg, const RaceResult& r, int racesEnded);
    void RecordLeagueRace(RaceResult& r);  // a finished championship race into the season

    // Diagnostics hooks. The diagnostics drivers sit above the game and install these; a normal game
    // has none. DebugOnMenu runs each time the menu is up and answers true when it started something
    // (a race) that takes over from the menu; DebugOnFinished sees every result of the player's race
    // first and answers true when it decides where the game goes next; DebugHoldsCamera answers true
    // while something of its own (a "-drive" session) has the main camera in the menu.
    static inline std::function<bool(GameFlow&)> DebugOnMenu;
    static inline std::function<bool(GameFlow&, const RaceResult&)> DebugOnFinished;
    static inline std::function<bool()> DebugHoldsCamera;
    // Opens the garage on the selected car (the menus wire it); none until they do.
    std::function<void()> DebugGarage;
    // Shows the result screen with sample data (the LAN form when net); the menus wire it.
    std::function<void(bool net)> DebugResult;
    // The sample result: second of ten in a championship race (or the LAN form when net).
    static RaceResult SampleResult(bool net);
    std::string DebugInfo() const;
    void DebugStartRace(int stage, int laps, int ai, int tod, int weather, int difficulty);
    void DebugToMenu() { ToMenu(); }
    MenuUI* DebugMenu() const { return menu.Get(); }
    void DebugStartLeague() { StartLeague(); }
    std::string DebugCfg() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void WireMenu();
    void ShowLoading(float progress);
    void DestroyRaceAndShowcase();
    void LogFrameRate();
    void LogFrameWindow();  // the FPS| line of the frames since the last one
    void TraceRaceAllocations();
    void MenuCamera();
    // Where the showcase car stands beside the route: 7 m right of route point 22.
    bool ShowcaseSpot(engine::Vec3& out) const;
    // Moves a car up or down so that its lowest part is at that height.
    static void RestOn(engine::Node& car, float height);
    bool NetActive() const;  // a LAN session is open
    // A LAN room's start: a LAN race unless one runs or a routine is busy.
    void OnNetRaceStart();
    int netStartToken_ = 0;

    engine::Weak<engine::Node> fallbackRoot_;
};
