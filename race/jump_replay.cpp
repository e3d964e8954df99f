// JumpReplay: when a launched jump begins and ends, for the chase camera's slow motion.
#include "race/jump_replay.h"

#include "common/jump_replay.h"
#include "common/race_hud.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "vehicle/car_controller.h"

namespace {
constexpr float kOnGround = 0.001f;  // air time at most this: the car stands on its wheels
}

void JumpReplay::Launch(CarController* c, engine::Node* z, RaceHud* h) {
    if (!c) return;
    JumpFlight::inFlight = &JumpReplay::InFlight;
    JumpReplay* r = I.Get();
    if (!r || r->GetNode().Destroying()) {
        r = c->GetEngine().CreateNode("JumpReplay")->AddComponent<JumpReplay>();
        I = r;
    }
    if (r->state != State::Idle) return;  // a second zone while flying does not restart the timing
    r->Begin(c, z, h);
}

bool JumpReplay::InFlight() {
    JumpReplay* r = I.Get();
    return r && r->state == State::Flying;
}

void JumpReplay::Clear() {
    JumpReplay* r = I.Get();
    if (!r) return;
    r->Reset();
    I.Reset();
    if (!r->GetNode().Destroying()) r->GetEngine().Destroy(&r->GetNode());
}

void JumpReplay::Begin(CarController* c, engine::Node* z, RaceHud* h) {
    car = c;
    zone = z;
    hud = h;
    state = State::Flying;
    flyStart = GetEngine().time.gameTime;
    groundedFor = 0;
    wasAir = false;
    // A replay's ghost car would live on its own layer; the main view never draws it.
    if (engine::Camera* cam = engine::Camera::Main()) cam->cullingMask &= ~(1u << GhostLayer);
}

void JumpReplay::Reset() {
    state = State::Idle;
    car.Reset();
    zone.Reset();
    hud.Reset();
    groundedFor = 0;
    wasAir = false;
}

void JumpReplay::Update() {
    Tick(GetEngine().time.realDelta);
}

void JumpReplay::Tick(float realDt) {
    if (state == State::Idle) return;
    CarController* c = car.Get();
    if (!c) {
        Reset();
        return;
    }
    float air = c->AirTime();
    if (air > AirSeconds) wasAir = true;
    if (air <= kOnGround) {
        // Real time: in slow motion the landing is judged as the player sees it.
        groundedFor += realDt;
        if (wasAir && groundedFor > LandedSeconds) state = State::Idle;
    } else {
        groundedFor = 0;
    }
    if (GetEngine().time.gameTime - flyStart > MaxSeconds) state = State::Idle;
}

void JumpReplay::OnDestroy() {
    if (I.Get() == this) I.Reset();
}
