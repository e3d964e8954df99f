// WaterPuddle: the water's drag on every car in it and the spray thrown up behind a fast one.
#include "race/water_puddle.h"

#include "common/mats.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/particle_system.h"
#include "vehicle/car_controller.h"

using engine::Vec3;

namespace {

// Tells each car touching the puddle that it is in water and throws spray behind those moving fast
// enough. Enter and stay events both lead to Wet, which narrows the collider down to a car, and
// Splash then emits the particles by hand. nextSplash belongs to the puddle, so cars in it
// together share one burst rate. The sampler here redraws points from a cube until one lies in the
// unit ball, which spreads them evenly.
Vec3 InsideUnitSphere() {
    for (;;) {
        Vec3 p{engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f),
               engine::Random::Range(-1.0f, 1.0f)};
        if (glm::dot(p, p) <= 1) return p;
    }
}

}  // namespace

void WaterPuddle::Awake() {
    // Built when the first puddle wakes and shared by all later ones.
    static const auto drops = [] {
        auto m = Mats::Unlit({1, 1, 1, 1}, Mats::SoftCircle(32));
        m->name = "PuddleSpray";
        return m;
    }();
    engine::ParticleSystemDef d;
    d.looping = false;
    d.playOnAwake = false;
    // Drops stay where they were thrown instead of moving with the puddle's node.
    d.simulationSpace = engine::SimulationSpace::World;
    d.startLifetime = {0.6f, 1.1f};
    d.startSize = {0.25f, 0.6f};
    d.startColor = engine::Color{0.85f, 0.93f, 1, 0.75f};
    d.gravityModifier = 1.4f;
    d.maxParticles = MaxParticles;
    // The system emits nothing by itself; Splash supplies every particle.
    d.emission.enabled = false;
    d.shape.enabled = false;
    engine::Node* n = GetEngine().CreateNode("Spray", &GetNode());
    spray = n->AddComponent<engine::ParticleSystem>(d);
    spray->material = drops;
    spray->castShadows = engine::ShadowCasting::Off;
}

void WaterPuddle::OnDestroy() {
    // covers is weak, so if the stage's trigger went first there is nothing to switch on.
    if (engine::Collider* c = covers.Get()) c->SetEnabled(true);
}

void WaterPuddle::OnTriggerEnter(engine::Collider& other) {
    Wet(other);
}

void WaterPuddle::OnTriggerStay(engine::Collider& other) {
    Wet(other);
}

void WaterPuddle::Wet(engine::Collider& other) {
    engine::RigidBody* body = other.AttachedRigidBody();
    if (!body) return;
    auto* car = body->GetNode().GetComponent<CarController>();
    if (!car || car->GetMode() == CarController::Mode::Showcase) return;
    car->InWater();
    double now = GetEngine().time.gameTime;
    if (car->SpeedKmh() > SprayKmh && now >= nextSplash) {
        // At most 20 bursts of 5 a second, each drop living up to 1.1 s, keeps about 110 alive,
        // well under MaxParticles.
        nextSplash = now + BurstGap;
        Splash(*car);
    }
}

void WaterPuddle::Splash(const CarController& car) {
    if (!spray) return;
    const engine::Node& n = car.GetNode();
    engine::RigidBody* body = car.Body();
    Vec3 vel = body ? body->Velocity() : Vec3(0);
    float speed = glm::length(vel);
    Vec3 dv = speed > 1e-4f ? vel / speed : Vec3(0);
    Vec3 fwd = n.Forward(), right = n.Right(), pos = n.Position();
    for (int k = 0; k < BurstParticles; ++k) {
        Vec3 s = InsideUnitSphere();
        float r1 = engine::Random::Range(-0.8f, 0.8f);
        // Mostly upwards, scattered at random and leaning against the car's travel.
        Vec3 dir = 1.2f * engine::kUp + 0.8f * s - 0.4f * dv + r1 * right;
        float len = glm::length(dir);
        dir = len > 1e-5f ? dir / len : engine::kUp;
        float r2 = engine::Random::Range(-0.9f, 0.9f);
        engine::EmitParams p;
        p.position = pos - 1.2f * fwd + r2 * right + 0.2f * engine::kUp;
        float r3 = engine::Random::Range(3.0f, 6.5f);
        p.velocity = dir * r3 + 0.25f * vel;
        spray->Emit(p, 1);
    }
}
