// A puddle across the road: every car in it is slowed by the water, and one going faster than a
// crawl throws spray up behind its rear wheels. It lies on a stage's puddle spot and belongs to the
// race that put it there.
#pragma once

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/random.h"
#include "engine/physics/physics_listener.h"

namespace engine {
class Collider;
class ParticleSystem;
}  // namespace engine
class CarController;

class WaterPuddle : public engine::Component, public engine::PhysicsListener {
  public:
    static constexpr float SprayKmh = 12;        // faster than this throws spray
    static constexpr float BurstGap = 0.05f;     // game seconds between two bursts
    static constexpr int BurstParticles = 5;
    static constexpr int MaxParticles = 600;

    engine::ParticleSystem* spray = nullptr;
    double nextSplash = 0;  // game time
    // The stage spot's own trigger, resting while this puddle lies on it.
    engine::Weak<engine::Collider> covers;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    // One burst of spray behind the car.
    void Splash(const CarController& car);

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void Wet(engine::Collider& other);
};
