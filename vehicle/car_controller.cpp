// The car as a vehicle: how it is made from its catalogue entry, how its stats become physics, and
// what every 10 ms physics step does to it (steering, torques, assists, surfaces, anti-roll,
// stabilisation), plus its reaction to crashes.
#include "vehicle/car_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/terrain.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/render_system.h"
#include "common/game_settings.h"
#include "progress/profile.h"
#include "common/route_path.h"
#include "vehicle/car_input.h"
#include "vehicle/car_rules.h"
#include "common/mats.h"
#include "world/time_of_day.h"
#include "world/weather.h"

using CarRules::MoveTowards;
using engine::Vec3;

namespace {

constexpr float kG = 9.81f;

float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// A catalogue entry from outside the game's own table may carry nonsense: keep the car drivable.
CarDef Sanitised(const CarDef& def) {
    CarDef d = def;
    auto fix = [&](float& v, float lo, float hi, float fallback, const char* what) {
        if (std::isfinite(v) && v >= lo && v <= hi) return;
        engine::Log::Warn("CAR|{}: {} {} is outside {}..{}: using {}", def.id, what, v, lo, hi, fallback);
        v = fallback;
    };
    fix(d.torque, 0, 20, 1, "torque");
    fix(d.topSpeed, 10, 600, 125, "top speed");
    fix(d.grip, 0.05f, 10, 1, "grip");
    fix(d.steer, 0.05f, 5, 1, "steer");
    fix(d.mass, 100, 50000, 1300, "mass");
    fix(d.engineMass, 0, 50000, 0, "engine mass");
    fix(d.suspension, 0.05f, 10, 1, "suspension");
    fix(d.brake, 0, 20, 1, "brake");
    return d;
}

Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

}  // namespace

void CarController::ReadSwitches() {
    NoAssist = engine::Args::Has("-noassist");
    SoftGrip = engine::Args::Has("-softgrip");
    SurfaceGrip = 0;
    if (engine::Args::Has("-surfacegrip")) {
        float g = engine::Args::Float("-surfacegrip", 0);
        if (std::isfinite(g) && g > 0 && g <= 10)
            SurfaceGrip = g;
        else
            engine::Log::Warn("CAR|-surfacegrip {} is not a grip in 0 .. 10: each stage keeps its own", g);
    }
}

CarController* CarController::Create(Mode mode, const CarDef& inDef, int livery) {
    ReadSwitches();
    engine::Engine& e = engine::Engine::Current();
    CarDef def = Sanitised(inDef);
    const char* name = mode == Mode::Player ? "RallyCar" : (mode == Mode::AI ? "AiCar" : "ShowcaseCar");
    engine::Node* root = e.CreateNode(name);

    auto* body = root->AddComponent<engine::RigidBody>();
    body->SetMass(def.mass);
    body->SetLinearDamping(0.02f);
    body->SetAngularDamping(1.1f);
    body->SetMaxAngularVelocity(3.5f);
    body->SetInterpolate(true);
    body->SetContinuousCollision(true);
    body->SetCenterOfMass({0, 0.25f, 0.05f});

    auto* car = root->AddComponent<CarController>();
    car->mode_ = mode;
    car->body_ = body;
    car->def_ = def;
    car->ApplyStats(def, mode == Mode::Player);

    if (mode == Mode::Showcase) {
        body->SetKinematic(true);
        body->SetDetectCollisions(false);
    }

    bool model = car->BuildModel(root, def);
    if (!model) car->BuildPlaceholder(root);
    car->BuildBlobShadow(root);
    car->BuildTailLights(root);
    SetLayerRecursively(root, CarLayer);
    // A placeholder body has no texture to wear a livery.
    if (model && livery > 0) car->SetLivery(livery);

    if (mode == Mode::Showcase) return car;

    auto* box =
        root->AddComponent<engine::BoxCollider>(Vec3(car->bodyWidth, 0.6f, car->bodyLength), Vec3(0, 1, 0));
    engine::PhysicsMaterial carBody;
    carBody.staticFriction = carBody.dynamicFriction = 0;
    carBody.bounciness = 0.15f;
    carBody.frictionCombine = engine::CombineMode::Minimum;
    carBody.bounceCombine = engine::CombineMode::Maximum;
    box->SetMaterial(carBody);

    car->BuildWheels();
    car->BuildDust(root);
    car->BuildEngineAudio(root);
    car->AddHeadlights(root, car->HeadlightCentre());
    if (mode == Mode::AI) car->AddCheapLamps(root, car->HeadlightCentre());
    car->SetLights(TimeOfDay::NightNow);
    return car;
}

void CarController::ApplyStats(const CarDef& inDef, bool upgrades) {
    CarDef def = Sanitised(inDef);
    // From the defaults up, so applying twice gives the same car.
    motorTorque = 1000;
    brakeTorque = 3500;
    maxSteer = 30;
    maxSpeedKmh = 125;
    antiRoll = 6000;
    damper = 9500;
    gripForward = 2.0f;
    gripSide = 1.5f;

    motorTorque = def.torque * 1000 * def.mass / 1300;
    SetupGearbox(def);
    voice.enginePitchScale = CarRules::EnginePitchScale(CarRules::EngineWeight(&def));
    brakeTorque = def.brake * 3500;
    maxSteer = 30 * def.steer;
    maxSpeedKmh = def.topSpeed;

    gripForward *= def.grip;
    gripSide *= def.grip;
    if (RoutePath* route = RoutePath::Instance) {
        float g = SurfaceGrip > 0 ? SurfaceGrip : route->grip;
        if (!std::isfinite(g) || g <= 0) {
            engine::Log::Warn("CAR|route grip {} is not a positive number: using 1", g);
            g = 1;
        }
        gripForward *= g;
        gripSide *= g;
        surfaceGrip_ = g;
    } else {
        surfaceGrip_ = 1;
    }
    if (SoftGrip) {
        surfaceGrip_ = 1;
        gripForward = 1.2f;
        gripSide = 1.3f;
    }
    gripForward *= Finite(Weather::Grip, 1);
    gripSide *= Finite(Weather::GripSide, 1);
    if (!SoftGrip) {
        // Rain or snow on a stage that is ice already: the two together never go below MinGroundGrip
        // of firm ground (or the stage's own grip, when that is lower). Multiplied out, snow on the
        // glacier left a tenth of the grip, and nobody, computer or expert, stayed on the road.
        const float least = std::min(MinGroundGrip, surfaceGrip_) * def.grip;
        gripForward = std::max(gripForward, 2.0f * least);
        gripSide = std::max(gripSide, 1.5f * least);
    }

    damper *= def.suspension;
    antiRoll *= def.suspension;

    if (upgrades) {
        int eng = std::clamp(Profile::GetLevel(def.id, Profile::Engine), 0, Profile::MaxLevel);
        int sus = std::clamp(Profile::GetLevel(def.id, Profile::Suspension), 0, Profile::MaxLevel);
        int tyr = std::clamp(Profile::GetLevel(def.id, Profile::Tires), 0, Profile::MaxLevel);
        damper += 700.0f * float(sus);
        maxSpeedKmh += 4.0f * float(eng);
        antiRoll += 600.0f * float(sus);
        motorTorque *= 1 + 0.07f * float(eng);
        gripForward += 0.12f * float(tyr);
        gripSide += 0.1f * float(tyr);
    }
}

void CarController::BuildWheels() {
    engine::Engine& e = GetEngine();
    bool drawn = !model_.Get();  // a body model brings its own wheels
    for (int i = 0; i < 4; ++i) {
        engine::WheelDef w;
        w.radius = wheelRadius[size_t(i)];
        w.mass = 60;
        w.suspensionTravel = 0.35f;
        w.spring = 50000;
        w.damper = damper;
        w.targetPosition = 0.5f;
        w.dampingRate = 0.5f;
        w.forceAppPointDistance = 0;
        w.forwardFriction.stiffness = gripForward;
        w.sidewaysFriction.stiffness = gripSide;
        engine::Node* n = e.CreateNode("Wheel" + std::to_string(i), &GetNode());
        n->SetLocalPosition(wheelPos[size_t(i)] + Vec3(0, 0.2f, 0));
        wheels_[size_t(i)] = n->AddComponent<engine::WheelCollider>(w.Validated("CAR wheel"));
        if (drawn) {
            engine::Node* v = e.CreateNode("WheelVisual" + std::to_string(i), &GetNode());
            float d = 2 * wheelRadius[size_t(i)];
            // The cylinder stands on its axis; turned about the forward axis it rolls along z.
            Part(v, Vec3(0), Vec3(d, 0.075f, d), Mats::Make({0.04f, 0.04f, 0.04f, 1}, 0.1f, 0),
                 Primitive::Cylinder, "Tyre")
                ->SetLocalRotation(engine::AngleAxis(90, engine::kForward));
            visuals_[size_t(i)] = v;
        }
    }
    wheels_[0]->ConfigureSubSteps(5, 12, 15);
}

void CarController::SetStiffness(engine::WheelCollider& wheel, float forward, float sideways) {
    wheel.SetStiffness(forward, sideways);
}

void CarController::Collect(Kind kind, int amount) {
    if (kind == Kind::Slow && mudTimer < 0.4f) mudTimer = 1.1f;
    if (kind == Kind::Boost && boostTimer < 0.4f) boostTimer = 2.0f;
    if (onPickup) onPickup(kind, amount);
}

void CarController::InWater() {
    waterTimer = 0.2f;
}

void CarController::Update() {
    if (mode_ == Mode::Showcase) return;
    SampleInput();
    float dt = GetEngine().time.gameDelta;
    UpdateEngineSound(dt);
    UpdateDust();
}

void CarController::SampleInput() {
    if (mode_ == Mode::Player && CarInput::LightsRequested) {
        CarInput::LightsRequested = false;
        SetLights(!lightsOn_);
    }
    if (mode_ == Mode::AI || autoPark) {
        throttle = aiThrottle;
        steerIn = aiSteer;
        handbrake = false;
    } else {
        throttle = CarInput::Throttle();
        steerIn = std::clamp(CarInput::Steer() * GameSettings::Sensitivity(), -1.0f, 1.0f);
        handbrake = CarInput::HandbrakeHeld();
    }
    throttle = std::clamp(Finite(throttle, 0), -1.0f, 1.0f);
    steerIn = std::clamp(Finite(steerIn, 0), -1.0f, 1.0f);
    if (!inputEnabled) {
        throttle = 0;
        steerIn = 0;
    }
}

void CarController::FixedUpdate() {
    if (mode_ == Mode::Showcase || !body_) return;
    PhysicsStep(GetEngine().time.fixedDelta);
}

Vec3 CarController::GroundNormal(int& grounded) const {
    grounded = 0;
    Vec3 sum(0);
    engine::WheelHit hit;
    for (engine::WheelCollider* w : wheels_) {
        if (w && w->GetGroundHit(hit)) {
            ++grounded;
            sum += hit.normal;
        }
    }
    Vec3 n = engine::kUp;
    Vec3 pos = body_->Position();
    if (engine::Terrain* t = engine::Terrain::Active(); t && t->Contains(pos)) n = t->NormalAt(pos);
    if (n == engine::kUp && grounded > 0 && glm::dot(sum, sum) > 1e-8f) n = glm::normalize(sum);
    return n;
}

void CarController::PhysicsStep(float dt) {
    engine::RigidBody& rb = *body_;
    const float mass = rb.Mass();
    const Vec3 vel = rb.Velocity();
    const Vec3 fwd = rb.Forward(), up = rb.Up();

    // 1. Speed.
    speedKmh_ = glm::length(vel) * 3.6f;

    // 2. Steering: the lock narrows to 8 degrees at 140 km/h.
    float rate = std::abs(steerIn) < 0.01f ? 9.0f : 7.0f;
    steerSmooth = MoveTowards(steerSmooth, steerIn, rate * dt);
    float lock = maxSteer + (8 - maxSteer) * std::clamp(speedKmh_ / 140, 0.0f, 1.0f);
    steerAngle = MoveTowards(steerAngle, steerSmooth * lock, 180 * dt);

    // 3. Throttle: accelerating ramps up, braking and reversing act at once.
    if (throttle > 0)
        smoothThrottle = MoveTowards(smoothThrottle, throttle, 1.6f * dt);
    else
        smoothThrottle = 0;
    float p = throttle > 0 ? smoothThrottle : throttle;

    // 4. Speed cap.
    float cap = maxSpeedKmh + (boostTimer > 0 ? 30.0f : 0.0f);

    // 5. Torques.
    float v = glm::dot(vel, fwd);
    float motor = 0, brake = 0;
    if (!inputEnabled) {
        brake = brakeTorque;
    } else if (p > 0.01f) {
        if (speedKmh_ < cap) motor = p * motorTorque * GearFactor(p);
        if (v < -1) brake = p * brakeTorque;
    } else if (p >= -0.01f) {
        brake = 120;  // engine braking
    } else if (v > 1) {
        brake = -p * brakeTorque;
    } else if (speedKmh_ < 45) {
        motor = p * motorTorque * 0.6f;  // reverse: no gearbox
    }
    braking = brake > BrakingTorque;

    // 6. Ground.
    int grounded = 0;
    Vec3 n = GroundNormal(grounded);
    groundedNow_ = grounded;

    // 7. Jumps count for the player only.
    if (mode_ == Mode::Player) TrackAir(grounded == 0);

    // 8. How steep the road ahead climbs.
    Vec3 f = Flat(fwd);
    f = glm::dot(f, f) < 1e-6f ? engine::kForward : glm::normalize(f);
    float climb = 0;
    if (grounded >= 2) climb = std::clamp(-glm::dot(n, f) / std::max(n.y, 0.3f), 0.0f, 0.5f);
    climbSmooth = MoveTowards(climbSmooth, climb, 0.5f * dt);

    // 9. Climb assist.
    if (!NoAssist && p > 0.01f && climbSmooth > 0.04f && speedKmh_ < cap) {
        rb.AddForce(f * (mass * kG * climbSmooth * 0.7f * p));
        motor *= 1 + 3 * climbSmooth;
    }
    // 10. Drive assist, fading out over the last 30 % below the cap.
    if (!NoAssist && grounded >= 2 && p > 0.01f && speedKmh_ < cap) {
        Vec3 along = fwd - n * glm::dot(fwd, n);
        if (glm::dot(along, along) > 1e-8f) {
            along = glm::normalize(along);
            float fade = std::clamp((cap - speedKmh_) / (0.3f * cap), 0.0f, 1.0f);
            rb.AddForce(along * (p * mass * 3.5f * fade));
        }
    }
    // 11-13. Boost, water, mud.
    if (boostTimer > 0) {
        boostTimer -= dt;
        rb.AddForce(fwd * (mass * 9));
    }
    if (waterTimer > 0) {
        waterTimer -= dt;
        rb.AddForce(-vel * (mass * 0.5f));
    }
    if (mudTimer > 0) {
        mudTimer -= dt;
        rb.AddForce(-vel * (mass * 0.9f));
    }

    // 14-15. Four-wheel drive; the handbrake loosens and brakes the rear.
    motorNow_ = motor;
    brakeNow_ = brake;
    for (int i = 0; i < 4; ++i) {
        engine::WheelCollider* w = wheels_[size_t(i)];
        if (!w) continue;
        w->motorTorque = motor;
        w->brakeTorque = brake;
        w->steerAngle = i < 2 ? steerAngle : 0.0f;
    }
    if (wheels_[2] && wheels_[3]) {
        if (handbrake != rearHandbrakeShown_) {
            float side = handbrake ? 0.55f : gripSide;
            for (int i = 2; i < 4; ++i)
                SetStiffness(*wheels_[size_t(i)], wheels_[size_t(i)]->Def().forwardFriction.stiffness, side);
            rearHandbrakeShown_ = handbrake;
        }
        if (handbrake) wheels_[2]->brakeTorque = wheels_[3]->brakeTorque = 0.6f * brakeTorque;
    }

    // 16. Anti-roll, front pair then rear pair.
    AntiRoll(0, 1);
    AntiRoll(2, 3);

    // 17. Downforce.
    rb.AddForce(-up * (speedKmh_ * 22));

    // 18. Stabilisation.
    Stabilise(dt, grounded, n);

    // 19-20.
    CheckRecovery();
    wantsRespawn_ = false;
}

void CarController::AntiRoll(int left, int right) {
    engine::WheelCollider* l = wheels_[size_t(left)];
    engine::WheelCollider* r = wheels_[size_t(right)];
    if (!l || !r) return;
    bool gl = l->IsGrounded(), gr = r->IsGrounded();
    if (!gl && !gr) return;
    // Travel 0 fully compressed .. 1 fully extended, which an airborne wheel counts as.
    float tl = gl ? l->TravelFraction() : 1.0f;
    float tr = gr ? r->TravelFraction() : 1.0f;
    float force = (tl - tr) * antiRoll;
    engine::RigidBody& rb = *body_;
    Vec3 up = rb.Up();
    engine::Quat rot = rb.Rotation();
    Vec3 pos = rb.Position();
    // Where the wheels' mounts are now, in the physics pose (the nodes show the drawn one).
    if (gl) rb.AddForceAtPosition(up * -force, pos + rot * l->GetNode().LocalPosition());
    if (gr) rb.AddForceAtPosition(up * force, pos + rot * r->GetNode().LocalPosition());
}

void CarController::Stabilise(float dt, int grounded, Vec3 n) {
    engine::RigidBody& rb = *body_;
    if (calmTimer > 0) {
        calmTimer -= dt;
        rb.SetAngularVelocity(rb.AngularVelocity() * (1 - 6 * dt));
    }
    // How well the tyres hold sideways here: the weather's side grip on this stage's surface. With the
    // weather alone, ice under a clear sky was held as firmly as sand and drove the same.
    float gripSideNow = std::max(Finite(Weather::GripSide, 1) * std::min(surfaceGrip_, 1.0f),
                                 std::min(MinGroundGrip, surfaceGrip_));
    if (grounded >= 2) {
        if (!handbrake) {
            float g = std::clamp((gripSideNow - 0.25f) / 0.75f, 0.0f, 1.0f);
            Vec3 right = rb.Right();
            // Scaled by the side grip as a whole too: with only the g above, its floor held a car on
            // ice nearly as firmly as on sand, far beyond what its tyres could, and ice cost a lap nothing.
            float hold = 2.2f * (0.4f + 0.6f * g) * std::min(gripSideNow, 1.0f);
            rb.AddForce(-right * (glm::dot(rb.Velocity(), right) * rb.Mass() * hold));
        }
        float limit = handbrake ? 3.0f : 2.4f - 0.7f * std::clamp(gripSideNow, 0.0f, 1.0f);
        engine::Quat rot = rb.Rotation();
        Vec3 local = glm::inverse(rot) * rb.AngularVelocity();
        local.y = std::clamp(local.y, -limit, limit);
        local.z *= 1 - 4 * dt;
        rb.SetAngularVelocity(rot * local);
        return;
    }
    if (grounded == 0 && speedKmh_ > 8) {
        Vec3 vel = rb.Velocity();
        Vec3 halfUp = engine::kUp + n;
        halfUp = glm::dot(halfUp, halfUp) > 1e-8f ? glm::normalize(halfUp) : engine::kUp;
        engine::Quat target = engine::LookRotation(vel, halfUp);
        engine::Quat delta = target * glm::inverse(rb.Rotation());
        if (delta.w < 0) delta = -delta;  // the short way round: angle within -180..180
        Vec3 axis(delta.x, delta.y, delta.z);
        float s = glm::length(axis);
        if (s > 1e-6f) {
            float angle = 2 * std::atan2(s, delta.w);
            axis /= s;
            if (glm::dot(axis, axis) > 0.001f)
                rb.AddTorque(axis * (angle * 7), engine::ForceMode::Acceleration);
        }
        rb.SetAngularVelocity(rb.AngularVelocity() * (1 - 3.5f * dt));
    }
}

bool CarController::IsGroundCollider(const engine::Contact& c) const {
    // The ground under a stage is its terrain; the flat fallback stage's ground is a slab called
    // "TestGround" (tests use an endless plane). Landing on either is no crash.
    if (!c.other) return false;
    auto kind = c.other->GetKind();
    return kind == engine::Collider::Kind::Terrain || kind == engine::Collider::Kind::Plane ||
           (!c.OtherHasBody() && c.other->GetNode().Name() == "TestGround");
}

void CarController::OnContactBegin(const engine::Contact& c) {
    if (mode_ == Mode::Showcase || !body_ || IsGroundCollider(c)) return;
    engine::RigidBody& rb = *body_;
    if (c.OtherHasBody()) {
        // Cars that touch calm each other instead of losing speed.
        calmTimer = 0.6f;
        rb.SetAngularVelocity(rb.AngularVelocity() * 0.2f);
        return;
    }
    float s = Finite(c.relativeSpeed, 0);
    double now = GetEngine().time.fixedTime;
    if (s < CarRules::CrashMinSpeed || now - lastCrash < CarRules::CrashInterval) return;
    lastCrash = now;
    rb.SetVelocity(rb.Velocity() * CarRules::CrashSpeedFactor(s));
    rb.SetAngularVelocity(rb.AngularVelocity() * 0.5f);
}

void CarController::OnContactStay(const engine::Contact& c) {
    if (mode_ == Mode::Showcase || !body_ || IsGroundCollider(c) || c.OtherHasBody()) return;
    float dt = GetEngine().time.fixedDelta;
    body_->SetVelocity(body_->Velocity() * (1 - 1.8f * dt));
}

void CarController::LateUpdate() {
    UpdateBlob();
    UpdateTailLights();
    // The wheels' visuals are only for eyes: with nothing drawing (a headless race) they wait until
    // someone asks for one. Where they stand feeds nothing else.
    const engine::RenderSystem* rs = GetEngine().Find<engine::RenderSystem>();
    if (mode_ != Mode::Showcase && rs && rs->HasGl()) PlaceWheelVisuals();
}

engine::Node* CarController::Visual(int i) const {
    const engine::RenderSystem* rs = GetEngine().Find<engine::RenderSystem>();
    if (mode_ != Mode::Showcase && !(rs && rs->HasGl())) PlaceWheelVisuals();
    return visuals_[size_t(i)].Get();
}

void CarController::PlaceWheelVisuals() const {
    engine::Quat carRot = GetNode().Rotation();
    for (int i = 0; i < 4; ++i) {
        engine::Node* v = visuals_[size_t(i)].Get();
        engine::WheelCollider* w = wheels_[size_t(i)];
        if (!v || !w) continue;
        Vec3 pos;
        engine::Quat rot;
        w->GetWorldPose(pos, rot);
        v->SetPositionAndRotation(pos + carRot * visualOffset[size_t(i)], rot);
    }
}

void CarController::OnDestroy() {
    // Its recoloured textures go with the car.
    for (RawPart& p : body.rawParts) p.target.reset();
    body.liveryRt.reset();
}
