// RaceManager's set-up: the grid, the player's and the opponents' cars with their drivers, the
// start gate, built over several frames from a RaceConfig.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/game_settings.h"
#include "common/mats.h"
#include "common/net_link.h"
#include "common/race_hud.h"
#include "common/race_time.h"
#include "common/route_path.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/terrain.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "net/net.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "race/race_manager.h"
#include "race/race_spots.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_input.h"
#include "vehicle/follow_camera.h"
#include "vehicle/rear_mirror.h"
#include "vehicle/roster.h"
#include "world/stages.h"

using engine::Vec3;

namespace {
// Builds a race in three steps: SetupStart reads the config and fixes the slots, AddSlot creates
// one car and its Racer record, and SetupEnd connects camera, mirror, HUD and drivers. Begin runs
// them in one call, BeginRoutine spreads them over frames. The slots must be added once each in
// rising order, because the random draws and the player's index depend on it. SetupStart leaves
// slots_ at 0 when there is no usable route, and both entry points then stop. The race counts as
// ready only at the end of SetupEnd.
constexpr float kNoBest = std::numeric_limits<float>::max();
constexpr const char* kBestLapKey = "BestLap";
constexpr std::array<std::string_view, 4> kDigits{"0", "1", "2", "3"};

// Brings an index into 0..n-1, negative ones included: C++ gives -3 % 100 as -3, and adding 100
// before the second remainder makes it 97. An empty route gives 0.
int Wrap(int i, int n) {
    return n > 0 ? ((i % n) + n) % n : 0;
}

// The order of the operands sets the side: up along +Y and a tangent along +Z give +X. Swapping
// them would mirror the grid.
Vec3 RightOf(Vec3 tangent) {
    return glm::cross(engine::kUp, tangent);
}

// Built on the first call and shared by later gates. Neighbouring pixels alternate by the parity
// of x + y, point filtering keeps the squares sharp, and repeat wrapping is needed because the
// gate tiles the texture along its banner.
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

// The config and the callback are taken by value because the coroutine outlives the call that
// starts it. The camera pointer is used only before the first wait. Without a progress callback
// there are no waits, and the set-up runs through in one go.
engine::Routine RaceManager::BeginRoutine(RaceConfigPtr config, FollowCamera* cam,
                                          std::function<void(float)> progress) {
    SetupStart(std::move(config), cam);
    if (slots_ == 0) {
        // Reports completion even without a race, so a loading bar does not stay part-way.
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
            // The cars take the bar from 0.1 to 0.9: with four slots it shows 0.3, 0.5, 0.7 and
            // 0.9.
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
    // A null config becomes a default one, so the rest of the set-up can read cfg without testing
    // it.
    cfg = config ? std::move(config) : std::make_shared<RaceConfig>();
    // Cleared first, so that CanFinishLast and FinishLast refuse while the cars are being
    // replaced.
    ready = false;
    slots_ = 0;
    route = RoutePath::Instance;
    RoutePath* r = route.Get();
    if (r && cfg->stage >= 0 && cfg->stage < Stages::Count) r->dustColor = Stages::At(cfg->stage).dust;
    n = r ? r->Count() : 0;
    laps = LapsFor(cfg->laps);
    follow = cam;
    if (cam) {
        cam->heli = false;
        // A jump's slow motion left from the race before must not slow this one's start.
        cam->cineBlend = 0;
        cam->slowed = false;
    }

    engine::Prefs& prefs = GetEngine().prefs;
    bestLap = prefs.Has(kBestLapKey) ? prefs.GetFloat(kBestLapKey, kNoBest) : kNoBest;
    // Written as a negated test so that NaN is caught along with zero and negative values;
    // infinity needs the second test.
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
        // The lock comes before the season's car is read. A league race ignores the config's
        // carId.
        League::LockSeasonCar();
        playerDef_ = &Roster::Get(League::SeasonCar());
    } else {
        playerDef_ = cfg->carId.empty() ? &Roster::Selected() : &Roster::Get(cfg->carId);
    }
    // Each engine level adds 4 to the top speed, so level 3 adds 12. AddSlot bases the opponents'
    // cruise on this, and an upgraded player therefore meets faster cars.
    playerTop_ = playerDef_->topSpeed + 4.0f * float(Profile::GetLevel(playerDef_->id, Profile::Engine));

    pool_.clear();
    for (const CarDef& d : Roster::All)
        if (d.id != playerDef_->id) pool_.push_back(&d);
    // With no other car in the roster, opponents use the player's model; the draw in AddSlot needs
    // at least one entry.
    if (pool_.empty()) pool_.push_back(playerDef_);
    // A fresh generator per race, drawn from the global one so that "-seed" repeats a race.
    // The two draws are separate statements: the operands of | are evaluated in no set order, so
    // compilers for different processors may pick different ones.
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
    // The player starts in the last slot unless DebugPlayerSlot names another: three computer cars
    // make four slots and put the player in slot 3.
    playerSlot_ = DebugPlayerSlot < 0 ? slots_ - 1 : std::min(DebugPlayerSlot, slots_ - 1);
    lanHumans_.clear();
    lanBots_ = 0;
    lanHost_ = false;
    if (net) {
        const Net& lan = *Net::I;
        lanHost_ = lan.role == Net::Role::Host;
        playerSlot_ = -1;
        for (const Net::Peer& p : lan.Sorted()) {
            // The slot is the position in the sorted room list, so phones holding the same list
            // agree on the grid.
            if (p.id == lan.myId) playerSlot_ = int(lanHumans_.size());
            lanHumans_.push_back({p.id, p.name, p.car, p.body, p.trim});
        }
        if (playerSlot_ < 0) {  // the room's list lost this phone: it still races its own car
            engine::Log::Warn("RACE|LAN member {} missing from the room; racing at the back", lan.myId);
            playerSlot_ = int(lanHumans_.size());
            lanHumans_.push_back({lan.myId, Profile::PlayerName(), std::string(playerDef_->id), -1, -1});
        }
        // Bots take only the slots the humans leave free.
        lanBots_ = std::clamp(lan.bots, 0, MaxSlots - int(lanHumans_.size()));
        // Going through 32 bits keeps a negative seed from being sign-extended: -1 becomes
        // 4294967295.
        lanRng_.Seed(uint64_t(uint32_t(lan.seed)));
        slots_ = int(lanHumans_.size()) + lanBots_;
    }
    racers.clear();
    racers.reserve(size_t(slots_));
    me = -1;
}

// Looks for a body paint not yet used on the same model. The trim is drawn once and is not part of
// the key, so two cars differing only in trim count as a repeat. After OpponentPaintDraws tries
// the last body is accepted even if taken, which keeps the loop finite when a model's paints run
// out.
std::pair<int, int> RaceManager::DrawOpponentPaint(std::string_view carId, engine::Rng& rng,
                                                   std::set<std::string>& used) {
    const int trim = rng.Range(0, TrimPaintCount);
    int body = 0;
    std::string key;
    for (int draw = 0; draw < OpponentPaintDraws; ++draw) {
        body = rng.Range(0, BodyPaintCount);
        key = fmt::format("{}{}", carId, body);
        if (!used.count(key)) break;
    }
    used.insert(key);
    return {body, trim};
}

// A slot is the player, another human, a LAN bot or an offline opponent, and that kind decides the
// model, paint, control mode and identity. Everything is gathered in a local Racer that joins the
// list at the end.
void RaceManager::AddSlot(int k) {
    RoutePath& r = *route.Get();
    const bool player = k == playerSlot_;
    // Humans fill the first LAN slots and bots the rest: with three humans, slot 3 is bot 0 and
    // slot 4 is bot 1. The player's own slot has a human index too, which is why the branches
    // below test player first.
    const int human = net && k < int(lanHumans_.size()) ? k : -1;
    const int bot = net && human < 0 ? k - int(lanHumans_.size()) : -1;
    const CarDef* pick = nullptr;
    int botBody = -1, botTrim = -1;
    if (player) {
        pick = playerDef_;
    } else if (human >= 0) {
        pick = &Roster::Get(lanHumans_[size_t(human)].car);
    } else if (bot >= 0) {
        // Every phone draws the same bots, in bot order: car, body, trim.
        pick = &Roster::All[size_t(lanRng_.Range(0, int(Roster::All.size())))];
        botBody = lanRng_.Range(0, BodyPaintCount);
        botTrim = lanRng_.Range(0, TrimPaintCount);
    } else {
        // Drawn without removing the entry, so the same model can appear more than once.
        pick = pool_[size_t(rng_.Range(0, int(pool_.size())))];
    }
    const CarDef& def = *pick;

    CarController* car = nullptr;
    if (player) {
        car = CarController::Create(CarController::Mode::Player, def, Profile::GetLivery(def.id));
        int body = Profile::GetBodyPaint(def.id), trim = Profile::GetTrimPaint(def.id);
        if (body != -1 || trim != -1) car->SetPaint(body, trim);
    } else if (human >= 0) {
        car = CarController::Create(CarController::Mode::Showcase, def, 0);
        const LanSlot& h = lanHumans_[size_t(human)];
        if (h.body >= 0 || h.trim >= 0) car->SetPaint(h.body, h.trim);
    } else if (bot >= 0) {
        // Only the host drives the bots; on other phones they are puppets that NetSync moves.
        car = CarController::Create(lanHost_ ? CarController::Mode::AI : CarController::Mode::Showcase, def, 0);
        car->SetPaint(botBody, botTrim);
    } else {
        car = CarController::Create(CarController::Mode::AI, def, 0);
        auto [body, trim] = DrawOpponentPaint(def.id, rng_, usedPaints_);
        car->SetPaint(body, trim);
    }

    int g = GridIndex(k);
    Vec3 t = r.Tangent(g);
    car->PlaceAtRest(r.Point(g) + RightOf(t) * GridSideOf(k), engine::LookRotation(t));
    car->inputEnabled = false;
    spawned.emplace_back(&car->GetNode());

    Racer rec;
    rec.car = car;
    rec.isPlayer = player;
    rec.driver = DriverNumber(k, player, League::PlayerIndex());
    rec.color = player ? PlayerColor : Palette[size_t(k) % Palette.size()];
    rec.progress = float(g - StartIndex);
    rec.idx = Wrap(g, n);
    // Rounded down because grid places behind the line have negative progress: -12 on a 400-point
    // route is lap -1, where a plain cast would give 0.
    rec.lap = rec.maxLap = int(std::floor(rec.progress / float(n)));
    if (net && player) {
        rec.netId = lanHumans_[size_t(k)].id;
        rec.name = Profile::PlayerName();
    } else if (human >= 0) {
        rec.netId = lanHumans_[size_t(human)].id;
        rec.name = lanHumans_[size_t(human)].name;
    } else if (bot >= 0) {
        rec.netId = Net::BotBase + bot;
        rec.name = fmt::format("BOT {}", bot + 1);
        rec.isBot = true;
    }

    if (player) {
        // Read before the push_back below, when the size is still the index this record will get.
        me = int(racers.size());
        // The callbacks capture this, so the manager has to outlive them. sessionStunt repeats
        // what goes into the profile, letting a forfeit cancel this race's points.
        car->onStunt = [this](int points, float seconds, int turns) {
            Profile::AddStunt(points);
            sessionStunt += points;
            std::string text = fmt::format("AKROBASİ PUANI +{}", points);
            // "TUR" is a lap everywhere else on the screen: a jump's turns in the air have their own word.
            if (turns > 0) text += fmt::format("   DÖNÜŞ {}", turns);
            text += fmt::format("   {:.1f} sn", seconds);
            Hud().Stunt(text);
        };
        car->onPickup = [this](CarController::Kind kind, int amount) {
            if (kind != CarController::Kind::Point) return;
            sessionBonus += amount;
            Hud().SetBonus(sessionBonus);
        };
        // Opponents get a driver offline, but LAN bots get one only on the host.
        pilotIdx_ = rec.idx;
    } else if (!net || (bot >= 0 && lanHost_)) {
        const int d = cfg->difficulty;
        const float top = car->Def().topSpeed;
        // For a car with top speed 142, CarShare is 0.5 and the factor 1.01. With playerTop_ at
        // 150 and difficulty 1 (1.065) that makes about 161, plus a random 0 to 3.
        float cruise = engine::Random::Range(0.0f, 3.0f) +
                       (0.97f + 0.08f * CarShare(top)) * playerTop_ * CruiseFactor(d);
        // The limit leaves headroom above the cruise and does not fall below the car's own top
        // speed. A cruise of 161 at difficulty 1 gives about 201.
        car->maxSpeedKmh = std::max(top, cruise * 1.04f * SpeedCapFactor(d));
        car->motorTorque *= TorqueFactor(d);
        AIDriver* ai = car->GetNode().AddComponent<AIDriver>();
        ai->Init(car, cruise, SkillFor(d));
        rec.ai = ai;
        rec.baseCruise = cruise;
    }
    racers.push_back(std::move(rec));
}

// Needs all the cars in place, since the drivers, camera and mirror are tied to the player's car,
// which may sit in any slot.
void RaceManager::SetupEnd() {
    CarController* pc = PlayerCar();
    float defend = DefendFor(cfg->difficulty);
    for (Racer& r : racers) {
        if (AIDriver* ai = r.ai.Get()) {
            ai->chaser = pc ? &pc->GetNode() : nullptr;
            ai->defend = defend;
        }
    }
    if (FollowCamera* f = follow.Get()) {
        f->car = pc;
        // Called after the car is assigned, so the camera snaps to this race's car.
        f->Snap();
    }
    RearMirror* mirror = RearMirror::Create(pc, hud.Get(), isLive);
    spawned.emplace_back(&mirror->GetNode());
    // The stage's pickups, jump zones and puddles, for this race.
    RaceSpots::Spawn(GetEngine(), GetEngine().Find("Spots"), {pc, isLive, hud.Get()}, spawned);

    RaceHud& h = Hud();
    h.SetWeather(cfg->weather);
    if (RoutePath* r = route.Get()) h.SetupMinimap(*r);
    h.SetLap(1, laps);
    h.SetPosition(slots_, slots_);
    h.SetTime(0);
    // leagueRace counts from 0 and is shown from 1.
    if (cfg->league)
        h.SetSubtitle(
            fmt::format("DÜNYA ŞAMPİYONASI  YARIŞ {}/{}", cfg->leagueRace + 1, League::RaceCount()));
    else
        h.SetSubtitle(Stages::At(Stages::Clamp(cfg->stage)).name);

    // One entry per racer, in the same order as racers and mapColours_; the three must stay
    // aligned.
    mapPositions_.assign(racers.size(), Vec3(0));
    mapColours_.clear();
    for (const Racer& r : racers) mapColours_.push_back(r.color);

    if (DebugAutopilot != Pilot::Off) {
        autopilot = true;
        autopilotFull = DebugAutopilot == Pilot::Full;
        autopilotBest = DebugAutopilot == Pilot::Best;
        CarController* pc = PlayerCar();
        RoutePath* rp = route.Get();
        if (autopilotBest && pc && rp) {
            const float g = ExpertLine::LateralG(pc->gripSide);
            // The width given to the line is 60 % of wallOffset but at least 3: an offset of 10
            // gives 6, an offset of 4 gives 3 instead of 2.4.
            expert.Build(*rp, std::max(3.0f, 0.6f * rp->wallOffset), g, 0.8f * g, pc->maxSpeedKmh);
            expertIdx_ = rp->NearestGlobal(pc->GetNode().Position());
        }
    }

    CarInput::CalibrateGyro();
    state = State::Countdown;
    lastShown = -1;
    countdown = CountdownSeconds;
    // Set last, once the state and countdown hold this race's values.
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

// Runs before the cars are made. The parts are children of a gate node turned along the route, so
// x runs across the road and y is height above the start point.
void RaceManager::BuildStartLine() {
    RoutePath* r = route.Get();
    if (!r || r->Count() == 0) return;
    // The static materials are made once and shared by the gates of later races.
    static const auto dark = Mats::Make({0.22f, 0.24f, 0.28f, 1}, 0.5f, 0);
    static const auto orange = Mats::Make({0.9f, 0.42f, 0.08f, 1}, 0.3f, 0);
    static const auto white = Mats::Make({0.92f, 0.92f, 0.92f, 1}, 0.3f, 0);

    engine::Node* gate = GetEngine().CreateNode("StartLine");
    Vec3 at = r->Point(StartIndex);
    gate->SetPositionAndRotation(at, engine::LookRotation(r->Tangent(StartIndex)));
    spawned.emplace_back(gate);

    const float h = r->wallOffset + 3, w = 2 * h;
    auto banner = Mats::Unlit({1, 1, 1, 1}, BannerTexture());
    // Rounded to whole repeats, at least one, so the pattern is not cut off at the end: a width of
    // 26 gives 2.7, hence 3.
    banner->tiling = {std::max(1.0f, std::nearbyint(w / 9.6f)), 1};

    engine::Terrain* terrain = engine::Terrain::Active();
    for (float x : {-h, h}) {
        // Each post reads its own ground height, because the terrain may slope across the road.
        float ground = terrain ? terrain->HeightAt(gate->TransformPoint({x, 0, 0})) : at.y;
        float e = ground - at.y;
        // The post grows as the ground drops, so its top stays at 12.7, inside the beam. With
        // ground 2 below the start point it is 14.9 long and reaches 0.2 into the earth.
        float ph = 12.5f - e + 0.4f;
        Prim(gate, {x, e + ph / 2 - 0.2f, 0}, {0.9f, ph, 0.9f}, dark)->SetName("Post");
        Prim(gate, {x, e + 0.7f, 0}, {2, 1.8f, 2}, orange)->SetName("Base");
        Prim(gate, {x, e + 2, 0}, {1.15f, 0.25f, 1.15f}, white)->SetName("Collar");
    }
    Prim(gate, {0, 12.5f, 0}, {w + 1.6f, 0.9f, 1.1f}, dark)->SetName("Beam");
    // The banner spans heights 9.4 to 11.8; the strip below ends at 9.4, closing its lower edge.
    Prim(gate, {0, 10.6f, 0.02f}, {w, 2.4f, 0.25f}, banner)->SetName("Banner");
    Prim(gate, {0, 9.25f, 0}, {w, 0.3f, 0.45f}, orange)->SetName("Strip");
}
