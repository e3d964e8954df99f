// A race on the loaded stage: builds the grid and the start gate from a RaceConfig, owns every car and
// object it spawns, and each frame runs the countdown, the cars' progress, laps and places, the
// computer drivers' rubber band and the player's finish, which it scores into a RaceResult.
#pragma once

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "common/race_records.h"
#include "vehicle/car_controller.h"
#include "vehicle/expert_line.h"

namespace engine {
class Material;
class Node;
}  // namespace engine

class AIDriver;
class FollowCamera;
class RaceHud;
class RoutePath;

class RaceManager : public engine::Component {
  public:
    enum class State { Countdown = 0, Racing = 1, Finished = 2 };
    static const char* StateName(State s);

    static constexpr int StartIndex = 12;    // the route point of the start line
    static inline int DebugGridStep = 3;     // route points between two grid slots
    static inline int DebugPlayerSlot = -1;  // negative: the back of the grid
    // Who drives the player's car in every race from now on ("-autopilot", set by the diagnostics).
    // "best": the expert driver (racing line, full gas, brakes for the grip), what a good player does.
    enum class Pilot { Off, On, Full, Best };
    static inline Pilot DebugAutopilot = Pilot::Off;
    static constexpr std::array<engine::Color, 9> Palette{{{0.95f, 0.20f, 0.20f, 1},
                                                           {0.20f, 0.55f, 1.00f, 1},
                                                           {0.30f, 0.90f, 0.40f, 1},
                                                           {0.85f, 0.40f, 1.00f, 1},
                                                           {1.00f, 0.95f, 0.30f, 1},
                                                           {1.00f, 0.50f, 0.10f, 1},
                                                           {0.20f, 0.85f, 0.90f, 1},
                                                           {0.95f, 0.40f, 0.60f, 1},
                                                           {0.65f, 0.65f, 0.70f, 1}}};
    static constexpr engine::Color PlayerColor{1, 0.85f, 0.1f, 1};
    static constexpr float CountdownSeconds = 3.99f;
    static constexpr float GridSide = 3.5f;  // metres either side of the centre line
    static constexpr float ParadeKmh = 42;
    static constexpr float RubberPeriod = 0.5f;
    static constexpr float MetresPerPoint = 4;
    static constexpr float WrongWayMinSpeed = 1;  // m/s along the route that counts as driving one way
    static constexpr int MaxSlots = RaceResult::MaxDrivers - 1;

    struct Racer {
        engine::Weak<CarController> car;
        engine::Weak<AIDriver> ai;
        bool isPlayer = false;
        int driver = 0;  // championship driver number; indexes RaceResult::driverPlaces
        engine::Color color{1, 1, 1, 1};
        int idx = 0;
        float progress = 0;  // route points past the start line, negative on the grid
        int lap = -1;
        int maxLap = -1;
        float lapStart = 0;
        float bestLap = 0, lastLap = 0;  // this race's; 0 = none yet
        bool finished = false;
        float finishTime = 0;
        int netId = -1;  // -1: a car that exists only on this phone
        std::string name;
        bool left = false;
        bool isBot = false;
        float baseCruise = 0;  // the rubber band's reference

        float Total(int /*n*/) const { return progress; }
    };

    // Set by the creator.
    engine::Weak<RaceHud> hud;  // none: nobody is shown anything
    // Whether the race is on screen and running (not paused or loading); none: while the clock runs.
    std::function<bool()> isLive;
    std::function<void(RaceResultPtr)> onFinished;

    std::vector<Racer> racers;  // grid order
    std::vector<engine::Weak<engine::Node>> spawned;
    engine::Weak<RoutePath> route;
    int me = -1;  // the player's index in racers
    engine::Weak<FollowCamera> follow;
    RaceConfigPtr cfg;
    State state = State::Countdown;
    int laps = 1;
    int n = 0;
    int lastShown = -1;
    float time = 0;
    float countdown = CountdownSeconds;
    float bestLap = 0;  // all time, from "BestLap"; the largest float when none
    float rubberTimer = 0;
    float wrongWay = 0;
    int sessionBonus = 0;
    int sessionStunt = 0;
    bool net = false;
    bool ready = false;
    int hintStep = 0;
    float hintAt = 0;
    bool forceLast = false;
    float netTimer = 0;
    bool netFinished = false, netResultShown = false;
    // "-autopilot": the player's car is driven by the autopilot's rule ("full": gas always down).
    bool autopilot = false;
    bool autopilotFull = false;
    bool autopilotBest = false;
    ExpertLine expert;  // the expert driver's line for this race ("-autopilot best")

    // Builds the race over several frames, reporting 0..1 through progress; without progress it runs
    // to the end at once.
    engine::Routine BeginRoutine(RaceConfigPtr config, FollowCamera* cam,
                                 std::function<void(float)> progress);
    // The same set-up, finished before it returns.
    void Begin(RaceConfigPtr config, FollowCamera* cam);
    void BuildStartLine();
    static engine::Node* Prim(engine::Node* parent, engine::Vec3 localPos, engine::Vec3 scale,
                              std::shared_ptr<engine::Material> material);

    bool IsFinished() const { return state == State::Finished; }
    CarController* PlayerCar() const;
    Racer* Me() { return me >= 0 ? &racers[size_t(me)] : nullptr; }
    const Racer* Me() const { return me >= 0 ? &racers[size_t(me)] : nullptr; }
    int PlayerPosition() const;
    bool CanFinishLast() const;
    // The player gives up: placed last, no rewards.
    void FinishLast();
    void HideCars();
    void ResetPlayer();
    std::string DebugInfo() const;

    // Rules, on their own for the race loop and its tests.
    static int LapsFor(int configLaps) { return configLaps < 2 ? 1 : configLaps; }
    // Grid slot k: its route index before wrapping, and its side (+1 right for odd k, -1 left).
    static int GridIndex(int k) { return StartIndex - 3 - k * DebugGridStep; }
    static float GridSideOf(int k) { return (k % 2 != 0) ? GridSide : -GridSide; }
    static int DriverNumber(int k, bool player, int playerIndex) {
        return player ? playerIndex : k + (k >= playerIndex ? 1 : 0);
    }
    // The computer drivers' speeds by difficulty d.
    static constexpr float EasyCruise = 0.92f;  // the easiest level's cruise, of the player's top speed
    static float CruiseFactor(int d);  // of the player's top speed, before the car's own share
    static float SpeedCapFactor(int d);
    static float TorqueFactor(int d);
    static float SkillFor(int d) { return 0.3f * float(d) + 1.25f; }
    static float DefendFor(int d);
    static float CarShare(float topSpeed);  // 0 .. 1: how fast the car is among the catalogue's
    // The rubber band's cruise factor for a computer car gapMetres behind the player (ahead: negative).
    static float RubberFactor(float gapMetres, int difficulty);
    // One tutorial hint and the pause before the next; none past the last step.
    static std::string_view HintText(int step, int controlMode);
    static float HintPause(int step);
    static constexpr int HintCount = 8;
    // Route points moved from index `from` to `to` on a loop of n points, the short way round.
    static int StepBetween(int from, int to, int n);

    // An opponent's paint, drawn from the race's generator: a trim, then a body paint drawn again
    // (at most OpponentPaintDraws in all) while its car already raced in it; the last draw stands.
    // Returns {body, trim} and notes the pair in used.
    static constexpr int OpponentPaintDraws = 12;
    static std::pair<int, int> DrawOpponentPaint(std::string_view carId, engine::Rng& rng,
                                                 std::set<std::string>& used);

    // One frame of the race (Update calls it; tests may too). realDt: the unscaled frame time the LAN
    // traffic runs on; negative: the engine's.
    void Tick(float dt, float realDt = -1);

    // The LAN race: sends this phone's cars, places the others, takes over finishes and departures.
    static constexpr float NetSendEvery = 0.033f;
    static constexpr float NetExtrapolateCap = 0.3f;
    static constexpr float NetSnapDistance = 20;
    static constexpr float NetPosRate = 22, NetRotRate = 18;
    static constexpr int BodyPaintCount = int(CarController::BodyPaints.size());
    static constexpr int TrimPaintCount = int(CarController::TrimPaints.size());
    void NetSync(float realDt);
    void NetLocalFinished(Racer& r);
    void NetCheckEnd();
    // Where a remote car goes this frame: from its position towards the extrapolated target.
    static engine::Vec3 NetTarget(engine::Vec3 statePos, engine::Vec3 stateVel, float age);
    static engine::Vec3 NetFollow(engine::Vec3 current, engine::Vec3 target, float realDt);
    static engine::Quat NetTurn(engine::Quat current, engine::Quat target, float realDt);
    // The LAN standings of racers, best first, as the result lists them.
    static std::vector<int> NetOrder(const std::vector<Racer>& racers);
    // Moves one racer along the route and counts its laps (every frame, for every racer).
    void UpdateProgress(Racer& r, float dt);

  protected:
    void Update() override;
    void OnDestroy() override;

  private:
    void SetupStart(RaceConfigPtr config, FollowCamera* cam);
    int SlotCount() const;
    void AddSlot(int k);
    void SetupEnd();
    void Countdown(float dt);
    void RunHints();
    void RubberBand(float dt);
    void RefreshHud();
    void LapDone(Racer& r);
    void ScoreFinish();
    void Drive();
    RaceHud& Hud() const;

    // Set-up state.
    int slots_ = 0;
    int playerSlot_ = 0;
    const CarDef* playerDef_ = nullptr;
    float playerTop_ = 0;
    std::vector<const CarDef*> pool_;
    engine::Rng rng_;
    std::set<std::string> usedPaints_;
    // The LAN grid: the room's members in id order, then its bots drawn from the shared seed.
    struct LanSlot {
        int id = -1;
        std::string name, car;
        int body = -1, trim = -1;
    };
    std::vector<LanSlot> lanHumans_;
    int lanBots_ = 0;
    bool lanHost_ = false;
    engine::Rng lanRng_;
    int pilotIdx_ = 0;
    int expertIdx_ = 0;
    // Kept between frames so the minimap's lists are not rebuilt.
    std::vector<engine::Vec3> mapPositions_;
    std::vector<engine::Color> mapColours_;
};
