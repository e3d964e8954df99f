// The "-drive" session: a car to try the driving model on before the race exists.
#include "diag/drive_session.h"

#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "progress/profile.h"
#include "common/route_path.h"
#include "vehicle/car_controller.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_input.h"
#include "vehicle/roster.h"

using engine::Vec3;

namespace {
constexpr float kRadToDeg = 57.29577951f;
}

// The menu hook asks this at each menu and calls Begin while no session exists, so a stage that
// had no route is tried again at the next menu.
bool DriveSession::Requested() {
    return engine::Args::Has("-drive");
}

DriveSession* DriveSession::Begin(engine::Engine& e) {
    RoutePath* route = RoutePath::Instance;
    // One point gives no direction to face or follow, so two are the least. Returning here leaves
    // Instance null and no car behind.
    if (!route || route->Count() < 2) {
        engine::Log::Warn("DRIVE|no route on this stage: nothing to drive on");
        return nullptr;
    }
    const CarDef& def = Roster::Selected();
    CarController* car = CarController::Create(CarController::Mode::Player, def, Profile::GetLivery(def.id));
    car->Respawn(route->Point(0), engine::LookRotation(route->Tangent(0)));
    car->inputEnabled = true;
    CarInput::ReleaseAll();

    engine::Node* n = e.CreateNode("DriveSession");
    auto* s = n->AddComponent<DriveSession>();
    s->car = car;
    s->autopilot = engine::Args::Has("-autopilot");
    // Only the word "full" counts here: "-autopilot best" gives the plain autopilot, with its own
    // gas and brake.
    s->fullThrottle = s->autopilot && engine::Args::After("-autopilot").value_or("") == "full";
    s->startTime = e.time.gameTime;
    // Read after the first placing above, so whatever that added to the car's count stays out of
    // the logged respawns.
    s->respawnBase = car->Respawns();
    // From here on the diagnostics hooks see a session: no second one is begun, and the camera is
    // held for Follow.
    Instance = s;
    engine::Log::Info("DRIVE|car={} autopilot={} route={} points", def.id,
                      s->fullThrottle ? "full" : (s->autopilot ? "on" : "off"), route->Count());
    return s;
}

void DriveSession::OnDestroy() {
    // Only the registered session clears the pointer, so the end of an older one can't unregister
    // its successor.
    if (Instance == this) Instance = nullptr;
    // The session owns its car and takes it along; the weak handle is empty if the car went first.
    if (CarController* c = car.Get()) GetEngine().Destroy(&c->GetNode());
}

void DriveSession::Update() {
    CarController* c = car.Get();
    if (!c) return;
    if (CarInput::ResetRequested) {
        // Cleared before the route is looked up, so a request made without a route is used up and
        // not carried out later.
        CarInput::ResetRequested = false;
        if (RoutePath* r = RoutePath::Instance) {
            // A negative index, before any good point is known, means the start of the route: -1
            // becomes 0.
            int at = std::max(0, c->recovery.goodIdx);
            c->Respawn(r->Point(at), engine::LookRotation(r->Tangent(at)));
        }
    }
    Steer();
}

// Update calls this after its check that the car is alive, which the autopilot branch relies on
// when it dereferences it. With the autopilot on and a route present, touches are not read at all.
void DriveSession::Steer() {
    CarController* c = car.Get();
    RoutePath* route = RoutePath::Instance;
    if (autopilot && route && route->Count() > 0) {
        Autopilot::Pilot p = Autopilot::Steer(*route, *c, idx);
        CarInput::WheelSteer = p.steer;
        // With "full" the pilot only steers: its gas and brake wishes are both overruled.
        CarInput::Gas = fullThrottle || p.gas;
        CarInput::Brake = !fullThrottle && p.brake;
        return;
    }
    // Touch without the HUD: the first finger steers by where it is across the screen and holds the
    // gas; a second finger brakes instead.
    const engine::Input& in = GetEngine().input;
    int fingers = 0;
    float x = 0;
    for (int i = 0; i < in.TouchCount(); ++i) {
        const engine::Touch& t = in.GetTouch(i);
        if (t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled) continue;
        // Only the first live touch in the list sets x; later ones just raise the count.
        if (fingers++ == 0) x = t.position.x;
    }
    if (fingers > 0 && in.ScreenWidth() > 0) {
        float half = in.ScreenWidth() * 0.5f;
        // Full lock comes halfway between the centre and the edge. On a screen 1920 wide, half is
        // 960 and the divisor 480: x = 1200 gives 0.5, x = 1440 or more gives 1, x = 480 or less
        // gives -1.
        CarInput::WheelSteer = std::clamp((x - half) / (0.5f * half), -1.0f, 1.0f);
        CarInput::Gas = fingers == 1;
        CarInput::Brake = fingers > 1;
    } else if (fingers == 0 && (CarInput::Gas || CarInput::Brake || CarInput::WheelSteer != 0)) {
        CarInput::Gas = CarInput::Brake = false;
        CarInput::WheelSteer = 0;
    }
}

void DriveSession::FixedUpdate() {
    CarController* c = car.Get();
    if (!c) return;
    topKmh = std::max(topKmh, c->SpeedKmh());
    if (c->Gear() != lastGear) {
        // lastGear starts at -1, so the first step only records the gear and logs no shift.
        if (lastGear >= 0) Log(c->Gear() > lastGear ? "shift up" : "shift down");
        lastGear = c->Gear();
    }
    double t = GetEngine().time.fixedTime - startTime;
    // The small slack keeps a sum of steps that falls a hair short of 10 from logging one step
    // late. nextLog moves on from the planned time and not from t, so the lines stay at 10, 20, 30
    // without drifting.
    if (t + 1e-6 >= nextLog) {
        nextLog += 10;
        Log(nullptr);
    }
}

// With a text it writes the short event line, with null the periodic one. The car is not checked
// here: FixedUpdate, the caller, has done so.
void DriveSession::Log(const char* what) {
    CarController* c = car.Get();
    double t = GetEngine().time.fixedTime - startTime;
    int respawns = c->Respawns() - respawnBase;
    if (what)
        engine::Log::Info("DRIVE|{} t={:.2f} kmh={:.1f} gear={} rpm={:.2f}", what, t, c->SpeedKmh(),
                          c->Gear() + 1, c->Rpm());
    else
        engine::Log::Info("DRIVE|t={:.0f} kmh={:.1f} gear={} rpm={:.2f} idx={} respawns={} top={:.1f}", t,
                          c->SpeedKmh(), c->Gear() + 1, c->Rpm(), c->recovery.recIdx, respawns, topKmh);
}

void DriveSession::LateUpdate() {
    Follow();
}

void DriveSession::Follow() {
    // A plain chase view until the real chase camera exists: 7 m behind, 3 m up, aiming ahead.
    CarController* c = car.Get();
    engine::Camera* cam = engine::Camera::Main();
    if (!c || !cam) return;
    engine::Node& camNode = cam->GetNode();
    const engine::Node& n = c->GetNode();
    Vec3 fwd = n.Forward();
    fwd.y = 0;
    // A car standing on its nose or tail leaves almost no level part, and normalizing that would
    // give a wild or undefined direction. Below a length of 0.01 (its square is 1e-4) a fixed
    // direction is used.
    fwd = glm::dot(fwd, fwd) > 1e-4f ? glm::normalize(fwd) : engine::kForward;
    Vec3 goal = n.Position() - fwd * 7.0f + Vec3(0, 3, 0);
    float dt = GetEngine().time.realDelta;
    // Each frame closes 8 * dt of the gap: about 13 % at 60 frames a second. From dt = 0.125 s on
    // the clamp gives 1, so a slow frame lands on the goal and doesn't overshoot. The first frame
    // jumps there, as there is no earlier place to glide from.
    Vec3 pos = camPlaced_ ? camNode.Position() + (goal - camNode.Position()) * engine::Clamp01(8 * dt) : goal;
    camPlaced_ = true;
    camNode.SetPosition(pos);
    camNode.LookAt(n.Position() + Vec3(0, 1.2f, 0) + fwd * 6.0f);
    cam->fieldOfView = 62;
}
