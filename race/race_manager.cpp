// RaceManager: the grid and start gate, the race loop, and the scoring of the player's finish.
#include "race/race_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/terrain.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/game_settings.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "race/net_link.h"
#include "race/race_hud.h"
#include "race/race_league.h"
#include "race/route_path.h"
#include "ui/race_time.h"
#include "vehicle/car_input.h"
#include "vehicle/drive_session.h"
#include "vehicle/follow_camera.h"
#include "vehicle/rear_mirror.h"
#include "vehicle/roster.h"
#include "world/mats.h"
#include "world/stages.h"

using engine::Vec3;

namespace {
constexpr float kNoBest = std::numeric_limits<float>::max();
constexpr const char* kBestLapKey = "BestLap";
constexpr std::array<std::string_view, 4> kDigits{"0", "1", "2", "3"};

int Wrap(int i, int n) {
    return n > 0 ? ((i % n) + n) % n : 0;
}

Vec3 RightOf(Vec3 tangent) {
    return glm::cross(engine::kUp, tangent);
}

int Clamp02(int d) {
    return std::clamp(d, 0, 2);
}

// The rubber band by difficulty: how far ahead or behind a computer car may be before its cruise
// changes, over how many metres the change grows, and how far it goes.
struct Band {
    float aheadLimit, aheadSpan, slowest, behindLimit, behindSpan, fastest;
};
constexpr std::array<Band, 3> kBands{{
    {-25, 195, 0.82f, 25, 135, 1.40f},
    {-40, 180, 0.90f, 18, 92, 1.20f},
    {-30, 170, 0.92f, 8, 57, 1.33f},
}};

std::shared_ptr<engine::Texture> BannerTexture() {
    static std::shared_ptr<engine::Texture> tex = [] {
        auto t = std::make_shared<engine::Texture>(16, 4, false);
        t->name = "StartBanner";
        t->filter = engine::FilterMode::Point;
        t->wrap = engine::WrapMode::Repeat;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                t->SetPixel(
                    x, y,
                    (x + y) % 2 != 0 ? engine::Color{0.06f, 0.06f, 0.07f, 1} : engine::Color{1, 1, 1, 1});
        t->Apply();
        return t;
    }();
    return tex;
}
}  // namespace

const char* RaceManager::StateName(State s) {
    switch (s) {
        case State::Countdown:
            return "Countdown";
        case State::Racing:
            return "Racing";
        case State::Finished:
            return "Finished";
    }
    return "?";
}

// Rules.

float RaceManager::CruiseFactor(int d) {
    return 0.98f + 0.085f * float(d) - (d > 1 ? 0.075f : 0.0f);
}

float RaceManager::SpeedCapFactor(int d) {
    constexpr std::array<float, 3> caps{1.15f, 1.2f, 1.3f};
    return caps[size_t(Clamp02(d))];
}

float RaceManager::TorqueFactor(int d) {
    return d > 1 ? 1.45f : 1 + 0.45f * std::clamp(float(d) / 2, 0.0f, 1.0f);
}

float RaceManager::DefendFor(int d) {
    constexpr std::array<float, 3> defend{0, 0.45f, 1};
    return defend[size_t(Clamp02(d))];
}

float RaceManager::CarShare(float topSpeed) {
    return std::clamp((topSpeed - 108) / 68, 0.0f, 1.0f);
}

float RaceManager::RubberFactor(float gap, int difficulty) {
    const Band& b = kBands[size_t(Clamp02(difficulty))];
    if (gap < b.aheadLimit) {
        float t = std::clamp((b.aheadLimit - gap) / b.aheadSpan, 0.0f, 1.0f);
        return 1 + (b.slowest - 1) * t;
    }
    if (gap > b.behindLimit) {
        float t = std::clamp((gap - b.behindLimit) / b.behindSpan, 0.0f, 1.0f);
        return 1 + (b.fastest - 1) * t;
    }
    return 1;
}

std::string_view RaceManager::HintText(int step, int controlMode) {
    switch (step) {
        case 0:
            return "Sağdaki GAZ tuşuna basılı tut";
        case 1:
            if (controlMode == 1) return "Soldaki direksiyonu çevirerek dön";
            if (controlMode == 2) return "Telefonu yana yatırarak dön";
            return "Sol ve sağ tuşlarla dön";
        case 2:
            return "Virajdan önce FREN ile yavaşla";
        case 3:
            return "EL FRENİ ile sert virajlarda kay";
        case 4:
            return "Yoldaki ödülleri topla: ekstra puan ve hız";
        case 5:
            return "3 saniye pist dışında kalırsan araç geri döner";
        case 6:
            return "Vites otomatik: hızlandıkça yükselir";
        case 7:
            return "Turu bitir ve eğitimi tamamla!";
        default:
            return {};
    }
}

float RaceManager::HintPause(int step) {
    constexpr std::array<float, HintCount> pauses{5, 8, 9, 10, 10, 10, 10, 999};
    return step >= 0 && step < HintCount ? pauses[size_t(step)] : 999;
}

int RaceManager::StepBetween(int from, int to, int count) {
    int step = to - from;
    if (step > count / 2)
        step -= count;
    else if (step < -(count / 2))
        step += count;
    return step;
}

RaceHud& RaceManager::Hud() const {
    return hud ? *hud : RaceHud::None();
}

CarController* RaceManager::PlayerCar() const {
    const Racer* m = Me();
    return m ? m->car.Get() : nullptr;
}

// Set-up.

engine::Routine RaceManager::BeginRoutine(RaceConfigPtr config, FollowCamera* cam,
                                          std::function<void(float)> progress) {
    SetupStart(std::move(config), cam);
    if (slots_ == 0) {
        if (progress) progress(1);
        co_return;
    }
    if (progress) {
        progress(0.05f);
        co_await engine::NextFrame();
    }
    for (int k = 0; k < slots_; ++k) {
        AddSlot(k);
        if (progress) {
            progress(float(k + 1) * 0.8f / float(slots_) + 0.1f);
            co_await engine::NextFrame();
        }
    }
    SetupEnd();
    if (progress) progress(1);
}

void RaceManager::Begin(RaceConfigPtr config, FollowCamera* cam) {
    SetupStart(std::move(config), cam);
    if (slots_ == 0) return;
    for (int k = 0; k < slots_; ++k) AddSlot(k);
    SetupEnd();
}

void RaceManager::SetupStart(RaceConfigPtr config, FollowCamera* cam) {
    cfg = config ? std::move(config) : std::make_shared<RaceConfig>();
    ready = false;
    slots_ = 0;
    route = RoutePath::Instance;
    RoutePath* r = route.Get();
    if (r && cfg->stage >= 0 && cfg->stage < Stages::Count) r->dustColor = Stages::At(cfg->stage).dust;
    n = r ? r->Count() : 0;
    laps = LapsFor(cfg->laps);
    follow = cam;
    if (cam) cam->heli = false;

    engine::Prefs& prefs = GetEngine().prefs;
    bestLap = prefs.Has(kBestLapKey) ? prefs.GetFloat(kBestLapKey, kNoBest) : kNoBest;
    if (!(bestLap > 0) || !std::isfinite(bestLap)) {
        if (bestLap != kNoBest) engine::Log::Warn("RACE|stored best lap {} ignored", bestLap);
        bestLap = kNoBest;
    }

    if (!r || n < 2) {
        engine::Log::Error("RACE|no route on this stage: the race has no cars");
        return;
    }
    BuildStartLine();

    if (cfg->league) {
        RaceLeague::LockSeasonCar();
        playerDef_ = &Roster::Get(RaceLeague::SeasonCar());
    } else {
        playerDef_ = cfg->carId.empty() ? &Roster::Selected() : &Roster::Get(cfg->carId);
    }
    playerTop_ = playerDef_->topSpeed + 4.0f * float(Profile::GetLevel(playerDef_->id, Profile::Engine));

    pool_.clear();
    for (const CarDef& d : Roster::All)
        if (d.id != playerDef_->id) pool_.push_back(&d);
    if (pool_.empty()) pool_.push_back(playerDef_);
    // A fresh generator per race, drawn from the global one so that "-seed" repeats a race.
    // The two draws are separate statements: the operands of | are evaluated in no set order, and
    // arm64 and x86-64 compilers pick different ones, which gave the two builds different races.
    const uint64_t high = engine::Random::Global().Next();  // first, as x86-64 has always drawn them
    const uint64_t low = engine::Random::Global().Next();
    rng_.Seed((high << 32) | low);
    usedPaints_.clear();

    // A LAN race takes its slots from the room once the LAN session exists; until then every race is
    // run offline.
    net = cfg->net && NetLink::Active();
    int ai = cfg->aiCount;
    if (ai < 0 || ai > MaxSlots - 1) {
        engine::Log::Warn("RACE|{} computer cars asked for; racing with {}", ai,
                          std::clamp(ai, 0, MaxSlots - 1));
        ai = std::clamp(ai, 0, MaxSlots - 1);
    }
    slots_ = ai + 1;
    playerSlot_ = DebugPlayerSlot < 0 ? slots_ - 1 : std::min(DebugPlayerSlot, slots_ - 1);
    racers.clear();
    racers.reserve(size_t(slots_));
    me = -1;
}

void RaceManager::AddSlot(int k) {
    RoutePath& r = *route.Get();
    const bool player = k == playerSlot_;
    const CarDef& def = player ? *playerDef_ : *pool_[size_t(rng_.Range(0, int(pool_.size())))];

    CarController* car = nullptr;
    if (player) {
        car = CarController::Create(CarController::Mode::Player, def, Profile::GetLivery(def.id));
        int body = Profile::GetBodyPaint(def.id), trim = Profile::GetTrimPaint(def.id);
        if ((body != -1 || trim != -1) && setPaint) setPaint(*car, body, trim);
    } else {
        car = CarController::Create(CarController::Mode::AI, def, 0);
        if (paintOpponent) paintOpponent(*car, rng_, usedPaints_);
    }

    int g = GridIndex(k);
    Vec3 t = r.Tangent(g);
    car->Respawn(r.Point(g) + RightOf(t) * GridSideOf(k), engine::LookRotation(t));
    car->inputEnabled = false;
    spawned.emplace_back(&car->GetNode());

    Racer rec;
    rec.car = car;
    rec.isPlayer = player;
    rec.driver = DriverNumber(k, player, RaceLeague::PlayerIndex());
    rec.color = player ? PlayerColor : Palette[size_t(k) % Palette.size()];
    rec.progress = float(g - StartIndex);
    rec.idx = Wrap(g, n);
    rec.lap = rec.maxLap = int(std::floor(rec.progress / float(n)));

    if (player) {
        me = int(racers.size());
        car->onStunt = [this](int points, float seconds, int turns) {
            Profile::AddStunt(points);
            sessionStunt += points;
            std::string text = fmt::format("AKROBASİ PUANI +{}", points);
            if (turns > 0) text += fmt::format("   {} TUR", turns);
            text += fmt::format("   {:.1f} sn", seconds);
            Hud().Stunt(text);
        };
        car->onPickup = [this](CarController::Kind kind, int amount) {
            if (kind != CarController::Kind::Point) return;
            sessionBonus += amount;
            Hud().SetBonus(sessionBonus);
        };
        pilotIdx_ = rec.idx;
    } else if (!net) {
        const int d = cfg->difficulty;
        const float top = car->Def().topSpeed;
        float cruise = engine::Random::Range(0.0f, 3.0f) +
                       (0.97f + 0.08f * CarShare(top)) * playerTop_ * CruiseFactor(d);
        car->maxSpeedKmh = std::max(top, cruise * 1.04f * SpeedCapFactor(d));
        car->motorTorque *= TorqueFactor(d);
        AIDriver* ai = car->GetNode().AddComponent<AIDriver>();
        ai->Init(car, cruise, SkillFor(d));
        rec.ai = ai;
        rec.baseCruise = cruise;
    }
    racers.push_back(std::move(rec));
}

void RaceManager::SetupEnd() {
    CarController* pc = PlayerCar();
    float defend = DefendFor(cfg->difficulty);
    for (Racer& r : racers) {
        if (AIDriver* ai = r.ai.Get()) {
            ai->chaser = pc ? &pc->GetNode() : nullptr;
            ai->defend = defend;
        }
    }
    if (FollowCamera* f = follow.Get()) f->car = pc;
    RearMirror* mirror = RearMirror::Create(pc, hud);
    spawned.emplace_back(&mirror->GetNode());

    RaceHud& h = Hud();
    h.SetWeather(cfg->weather);
    if (RoutePath* r = route.Get()) h.SetupMinimap(*r);
    h.SetLap(1, laps);
    h.SetPosition(slots_, slots_);
    h.SetTime(0);
    if (cfg->league)
        h.SetSubtitle(
            fmt::format("DÜNYA ŞAMPİYONASI  YARIŞ {}/{}", cfg->leagueRace + 1, RaceLeague::RaceCount()));
    else
        h.SetSubtitle(Stages::At(Stages::Clamp(cfg->stage)).name);

    mapPositions_.assign(racers.size(), Vec3(0));
    mapColours_.clear();
    for (const Racer& r : racers) mapColours_.push_back(r.color);

    if (engine::Args::Has("-autopilot")) {
        autopilot = true;
        autopilotFull = engine::Args::After("-autopilot").value_or("") == "full";
    }

    CarInput::CalibrateGyro();
    state = State::Countdown;
    lastShown = -1;
    countdown = CountdownSeconds;
    ready = true;
}

engine::Node* RaceManager::Prim(engine::Node* parent, Vec3 localPos, Vec3 scale,
                                std::shared_ptr<engine::Material> material) {
    engine::Node* p = parent->GetEngine().CreateNode("Part", parent);
    p->SetLocalPosition(localPos);
    p->SetLocalScale(scale);
    auto* mr = p->AddComponent<engine::MeshRenderer>();
    mr->mesh = engine::Mesh::Cube();
    mr->material = std::move(material);
    return p;
}

void RaceManager::BuildStartLine() {
    RoutePath* r = route.Get();
    if (!r || r->Count() == 0) return;
    static const auto dark = Mats::Make({0.22f, 0.24f, 0.28f, 1}, 0.5f, 0);
    static const auto orange = Mats::Make({0.9f, 0.42f, 0.08f, 1}, 0.3f, 0);
    static const auto white = Mats::Make({0.92f, 0.92f, 0.92f, 1}, 0.3f, 0);

    engine::Node* gate = GetEngine().CreateNode("StartLine");
    Vec3 at = r->Point(StartIndex);
    gate->SetPositionAndRotation(at, engine::LookRotation(r->Tangent(StartIndex)));
    spawned.emplace_back(gate);

    const float h = r->wallOffset + 3, w = 2 * h;
    auto banner = Mats::Unlit({1, 1, 1, 1}, BannerTexture());
    banner->tiling = {std::max(1.0f, std::nearbyint(w / 9.6f)), 1};

    engine::Terrain* terrain = engine::Terrain::Active();
    for (float x : {-h, h}) {
        float ground = terrain ? terrain->HeightAt(gate->TransformPoint({x, 0, 0})) : at.y;
        float e = ground - at.y;
        float ph = 12.5f - e + 0.4f;
        Prim(gate, {x, e + ph / 2 - 0.2f, 0}, {0.9f, ph, 0.9f}, dark)->SetName("Post");
        Prim(gate, {x, e + 0.7f, 0}, {2, 1.8f, 2}, orange)->SetName("Base");
        Prim(gate, {x, e + 2, 0}, {1.15f, 0.25f, 1.15f}, white)->SetName("Collar");
    }
    Prim(gate, {0, 12.5f, 0}, {w + 1.6f, 0.9f, 1.1f}, dark)->SetName("Beam");
    Prim(gate, {0, 10.6f, 0.02f}, {w, 2.4f, 0.25f}, banner)->SetName("Banner");
    Prim(gate, {0, 9.25f, 0}, {w, 0.3f, 0.45f}, orange)->SetName("Strip");
}

void RaceManager::OnDestroy() {
    engine::Engine& e = GetEngine();
    for (auto& w : spawned)
        if (engine::Node* node = w.Get()) e.Destroy(node);
    spawned.clear();
    if (autopilot) CarInput::ReleaseAll();
}

// The race loop.

void RaceManager::Update() {
    Tick(GetEngine().time.gameDelta);
}

void RaceManager::Tick(float dt) {
    if (!ready) return;
    // A LAN race synchronises here first, once the LAN session exists.
    Racer* m = Me();
    if (!m) return;
    CarController* pc = m->car.Get();
    if (!pc) return;

    if (CarInput::ResetRequested || pc->WantsRespawn()) {
        CarInput::ResetRequested = false;
        ResetPlayer();
    }
    Drive();
    Hud().SetSpeed(pc->SpeedKmh(), pc->maxSpeedKmh);

    switch (state) {
        case State::Countdown:
            Countdown(dt);
            break;
        case State::Racing:
            time += dt;
            if (cfg->tutorial) RunHints();
            Hud().SetTime(time);
            for (Racer& r : racers) UpdateProgress(r, dt);
            if (!net && state == State::Racing) RubberBand(dt);
            RefreshHud();
            break;
        case State::Finished:
            for (Racer& r : racers) UpdateProgress(r, dt);
            RefreshHud();
            break;
    }
}

void RaceManager::Countdown(float dt) {
    countdown -= dt;
    int c = int(std::ceil(countdown));
    // The first second of the 3.99 is a silent "get ready": the count shows 3, 2, 1, one a second.
    if (c > 0 && c < int(kDigits.size()) && c != lastShown) {
        lastShown = c;
        Hud().Flash(kDigits[size_t(c)], 1);
    }
    if (countdown <= 0) {
        for (Racer& r : racers)
            if (CarController* c2 = r.car.Get()) c2->inputEnabled = true;
        state = State::Racing;
        Hud().Flash("BAŞLA!", 1);
    }
}

void RaceManager::RunHints() {
    if (hintStep >= HintCount || time < hintAt) return;
    Hud().Hint(HintText(hintStep, GameSettings::ControlMode), 6);
    hintAt = time + HintPause(hintStep);
    ++hintStep;
}

void RaceManager::UpdateProgress(Racer& r, float dt) {
    CarController* c = r.car.Get();
    RoutePath* rp = route.Get();
    if (!c || !rp || n == 0) return;
    int hint = r.idx;
    int a = rp->Nearest(c->GetNode().Position(), hint, 12);
    r.idx = a;
    int step = StepBetween(hint, a, n);
    r.progress += float(step);

    if (r.isPlayer) {
        if (step < 0) {
            wrongWay += dt;
            if (wrongWay > 1.5f) {
                Hud().Flash("TERS YÖN!", 0.5f);
                wrongWay = 0.6f;  // repeats every 0.9 s while it lasts
            }
        } else {
            wrongWay = 0;
        }
    }

    r.lap = int(std::floor(r.progress / float(n)));
    // Only a new highest lap counts, so backing over the line and crossing it again gains nothing.
    if (r.lap <= r.maxLap) return;
    r.maxLap = r.lap;
    if (r.lap >= 1) LapDone(r);

    bool mayFinish = !net || r.isPlayer;  // LAN bots finish on the host once the LAN session exists
    if (mayFinish && r.lap >= laps && !r.finished) {
        r.finished = true;
        r.finishTime = time;
        // A LAN finish goes to the LAN session once it exists; offline it is scored here.
        if (r.isPlayer && !net) ScoreFinish();
    }
}

void RaceManager::LapDone(Racer& r) {
    r.lastLap = time - r.lapStart;
    r.lapStart = time;
    if (r.bestLap <= 0 || r.lastLap < r.bestLap) r.bestLap = r.lastLap;
    if (!r.isPlayer) return;
    if (r.lastLap < bestLap) {
        bestLap = r.lastLap;
        engine::Prefs& prefs = GetEngine().prefs;
        prefs.SetFloat(kBestLapKey, bestLap);
        prefs.Flush();
    }
    if (r.lap < laps) Hud().LapBanner(r.lap + 1, laps, FormatRaceTime(r.lastLap));
}

int RaceManager::PlayerPosition() const {
    const Racer* m = Me();
    if (!m) return 1;
    int pos = 1;
    for (const Racer& r : racers) {
        if (&r == m) continue;
        bool ahead = m->finished ? (r.finished && r.finishTime < m->finishTime)
                                 : (r.finished || r.progress > m->progress);
        if (ahead) ++pos;
    }
    return pos;
}

void RaceManager::RubberBand(float dt) {
    // Every half second, the first time on the first frame of racing.
    rubberTimer -= dt;
    if (rubberTimer > 0) return;
    rubberTimer = RubberPeriod;
    const Racer* m = Me();
    for (Racer& r : racers) {
        AIDriver* ai = r.ai.Get();
        if (!ai || r.isPlayer) continue;
        float gap = (m->progress - r.progress) * MetresPerPoint;
        float f = RubberFactor(gap, cfg->difficulty);
        ai->cruiseKmh += (f * r.baseCruise - ai->cruiseKmh) * 0.5f;
    }
}

void RaceManager::RefreshHud() {
    const Racer* m = Me();
    CarController* pc = m->car.Get();
    RaceHud& h = Hud();
    h.SetBoost(pc && pc->Boosting());
    h.SetLap(std::clamp(m->lap + 1, 1, laps), laps);
    h.SetPosition(PlayerPosition(), int(racers.size()));
    if (bestLap < kNoBest) h.SetBestLap(bestLap);
    for (size_t i = 0; i < racers.size() && i < mapPositions_.size(); ++i)
        if (CarController* c = racers[i].car.Get()) mapPositions_[i] = c->GetNode().Position();
    h.UpdateMinimap(mapPositions_, mapColours_, me);
}

void RaceManager::Drive() {
    if (!autopilot) return;
    CarController* pc = PlayerCar();
    RoutePath* rp = route.Get();
    if (!pc || !rp) return;
    if (state == State::Finished) {
        // The parade drives the car now.
        CarInput::Gas = CarInput::Brake = false;
        CarInput::WheelSteer = 0;
        return;
    }
    DriveSession::Pilot p = DriveSession::Autopilot(*rp, *pc, pilotIdx_);
    CarInput::WheelSteer = p.steer;
    CarInput::Gas = autopilotFull || p.gas;
    CarInput::Brake = !autopilotFull && p.brake;
}

// The finish.

bool RaceManager::CanFinishLast() const {
    return ready && (state == State::Countdown || state == State::Racing) && Me() && !net;
}

void RaceManager::FinishLast() {
    Racer* m = Me();
    if (!ready || state == State::Finished || !m || net) return;
    forceLast = true;
    m->finished = true;
    m->finishTime = time;
    ScoreFinish();
}

void RaceManager::ScoreFinish() {
    state = State::Finished;
    if (FollowCamera* f = follow.Get()) f->heli = true;

    // Every car on this phone parades on slowly under computer control, the player's too.
    for (Racer& r : racers) {
        if (!r.isPlayer && r.netId >= 0) continue;
        CarController* c = r.car.Get();
        if (!c) continue;
        AIDriver* ai = r.ai.Get();
        if (!ai) {
            c->autoPark = true;
            ai = c->GetNode().AddComponent<AIDriver>();
            ai->Init(c, ParadeKmh, 1);
            r.ai = ai;
        }
        ai->parade = true;
        ai->cruiseKmh = ParadeKmh;
    }

    // Finishers by time, then the rest by distance; a forfeit goes last; the player wins a tie.
    std::vector<int> order(racers.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int ia, int ib) {
        const Racer& a = racers[size_t(ia)];
        const Racer& b = racers[size_t(ib)];
        if (forceLast && a.isPlayer != b.isPlayer) return b.isPlayer;
        if (a.finished != b.finished) return a.finished;
        if (a.finished && a.finishTime != b.finishTime) return a.finishTime < b.finishTime;
        if (!a.finished && a.progress != b.progress) return a.progress > b.progress;
        return a.isPlayer && !b.isPlayer;
    });

    Racer& m = *Me();
    auto res = std::make_shared<RaceResult>();
    res->count = int(racers.size());
    res->league = cfg->league;
    for (size_t place = 0; place < order.size(); ++place) {
        const Racer& r = racers[size_t(order[place])];
        if (r.driver >= 0 && r.driver < RaceResult::MaxDrivers)
            res->driverPlaces[size_t(r.driver)] = int(place) + 1;
        else
            engine::Log::Warn("RACE|driver number {} has no place in the result", r.driver);
        if (r.isPlayer) res->position = int(place) + 1;
    }
    res->cup = RaceResult::CupFor(res->position, res->count, forceLast);
    if (res->cup > 0) Profile::AddCup(res->position);
    res->positionPoints = RaceLeague::PointsFor(res->position);
    std::vector<float> others;
    for (const Racer& r : racers)
        if (!r.isPlayer) others.push_back(r.bestLap);
    res->fastestLap = RaceResult::IsFastestLap(m.bestLap, others, forceLast);
    res->points = sessionBonus + (res->fastestLap ? 1 : 0) + res->positionPoints;
    res->bonusPoints = sessionBonus;
    res->time = m.finishTime;

    if (forceLast) {
        res->cup = 0;
        res->forfeited = true;
        res->positionPoints = res->points = res->bonusPoints = 0;
        res->fastestLap = false;
        Profile::CancelStunt(std::min(sessionStunt, Profile::StuntPoints()));
        m.bestLap = 0;
    } else if (m.bestLap > 0 && cfg->stage >= 0 && cfg->stage < Stages::Count) {
        Profile::AddScore(Stages::At(cfg->stage).id, Profile::PlayerName(), m.bestLap);
    }
    res->bestLap = bestLap < kNoBest ? bestLap : 0;

    Profile::AddPoints(res->points);
    Profile::AddRace();
    if (!res->forfeited) {
        CarController* pc = m.car.Get();
        std::string_view car = pc ? pc->Def().id : Roster::Selected().id;
        Profile::RecordRace(res->position, car, res->time);
    }
    if (res->position == 1) Profile::AddWin();
    GetEngine().prefs.Flush();

    if (onFinished) onFinished(res);
}

void RaceManager::HideCars() {
    for (Racer& r : racers)
        if (CarController* c = r.car.Get()) c->GetNode().SetActive(false);
}

void RaceManager::ResetPlayer() {
    Racer* m = Me();
    CarController* c = m ? m->car.Get() : nullptr;
    RoutePath* rp = route.Get();
    if (!c || !rp || rp->Count() == 0) return;
    c->Respawn(rp->Point(m->idx - 1), engine::LookRotation(rp->Tangent(m->idx)));
}

std::string RaceManager::DebugInfo() const {
    const Racer* m = Me();
    const CarController* pc = m ? m->car.Get() : nullptr;
    if (!pc) return "no player";
    std::string s = fmt::format("{} player={:.0f}kmh progress={:.0f} lap={}/{} pos={} ai:", StateName(state),
                                pc->SpeedKmh(), m->progress, m->lap, laps, PlayerPosition());
    for (const Racer& r : racers) {
        if (&r == m) continue;
        const CarController* c = r.car.Get();
        s += fmt::format(" {:.0f}kmh/{:.0f}", c ? c->SpeedKmh() : 0.0f, r.progress);
    }
    return s;
}
