// The jump tracker: follows the player's car through a jump that a jump zone launched and answers
// whether that jump is still in progress, which the chase camera turns into its slow-motion view. The
// instant replay the name promises is switched off: nothing is recorded and no replay camera is made.
#pragma once

#include "engine/core/component.h"
#include "engine/core/lifetime.h"

namespace engine {
class Node;
}
class CarController;
class RaceHud;

class JumpReplay : public engine::Component {
  public:
    static constexpr bool ReplayEnabled = false;
    static constexpr int GhostLayer = 3;      // the render layer kept for a replay's ghost car
    static constexpr float AirSeconds = 0.2f;  // air time that makes it a jump
    static constexpr float LandedSeconds = 0.35f;  // on the ground in one go that ends it
    static constexpr float MaxSeconds = 5;         // of game time, whatever happens
    enum class State { Idle = 0, Flying = 1, Replaying = 2 };

    static inline engine::Weak<JumpReplay> I;

    State state = State::Idle;
    engine::Weak<CarController> car;
    engine::Weak<engine::Node> zone;
    engine::Weak<RaceHud> hud;
    double flyStart = 0;     // game time of the launch
    float groundedFor = 0;   // real seconds on the ground since the car last flew
    bool wasAir = false;     // airborne for more than AirSeconds in this jump

    // A jump zone threw car into the air: begins a jump unless one is in progress.
    static void Launch(CarController* car, engine::Node* zone, RaceHud* hud);
    static bool InFlight();
    // Leaving the race: back to idle, and the tracker goes.
    static void Clear();

    // One frame of the tracker with that much real time (Update passes the frame's).
    void Tick(float realDt);

  protected:
    void Update() override;
    void OnDestroy() override;

  private:
    void Begin(CarController* c, engine::Node* z, RaceHud* h);
    void Reset();
};
