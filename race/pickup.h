// A floating sign on the road that gives a car a boost or slows it down: any local car that touches it
// takes it, the sign vanishes for everyone and comes back 12 s later. It stands on a stage's pickup spot
// and belongs to the race that put it there.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/physics/physics_listener.h"
#include "vehicle/car_controller.h"

namespace engine {
class Camera;
class Collider;
class Material;
class Node;
class Texture;
}  // namespace engine

class Pickup : public engine::Component, public engine::PhysicsListener {
  public:
    using Kind = CarController::Kind;
    static constexpr float RespawnSeconds = 12;
    static constexpr float SignHeight = 2.4f;  // m above the spot
    static constexpr float SignSize = 3.2f;
    static constexpr float BobHeight = 0.25f;
    static constexpr float BobRate = 2.2f;  // radians a second
    static constexpr int IconSize = 128;

    Kind kind = Kind::Boost;
    int amount = 1;                   // the stage author's; the rules do not read it
    engine::Weak<engine::Node> sign;  // the floating sign, hidden while the pickup is used up
    double respawnAt = 0;             // game time a used-up pickup comes back
    float phase = 0;                  // of the bob, 0 .. 6.28
    // The main camera the sign turns to; looked for at start and, while there is none, once a second
    // (the search walks the whole scene).
    engine::Weak<engine::Camera> cam;
    double nextCamLook = 0;
    // The stage spot's own trigger, resting while this pickup stands on it.
    engine::Weak<engine::Collider> covers;

    bool Shown() const;
    // Every pickup standing now (the podium ceremony hides them).
    static std::vector<engine::Node*> Nodes();
    // The sign's picture of a kind; made once.
    static engine::Color IconPixel(Kind kind, int x, int y);
    static std::shared_ptr<engine::Texture> Icon(Kind kind);

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void Touch(engine::Collider& other);
    void Face();
};
