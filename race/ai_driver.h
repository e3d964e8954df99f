// A computer driver: steers one car along the route in its own lane, slows for bends, overtakes
// slower computer cars, blocks the player on the harder levels and puts its car back when stuck.
// It only writes the car's aiThrottle and aiSteer, once per physics step.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"
#include "vehicle/expert_line.h"

namespace engine {
class Node;
}

class CarController;
class RoutePath;

class AIDriver : public engine::Component {
  public:
    // Every enabled driver, in the order they were enabled.
    static const std::vector<AIDriver*>& All() { return all_; }

    static constexpr float LaneHalfWidth = 3.8f;  // lanes are drawn within ±this
    static constexpr float WobbleAmplitude = 1.8f;
    static constexpr float PassSide = 4.2f;  // how far a pass pulls out from its own line
    static constexpr float PassSeconds = 2.2f;
    static constexpr float PassBoost = 1.05f;
    static constexpr float LineRate = 2.8f;  // m/s the line moves sideways
    static constexpr float FullLockDeg = 26;
    static constexpr float BendCut = 0.28f;
    static constexpr int BendSpan = 25;  // route points over which a bend is measured
    // Of the cornering grip the expert driver counts on: a computer driver follows its lane, not a cut
    // line, and steers and brakes late, so it keeps some in hand.
    static constexpr float GripMargin = 0.9f;
    // A car's forward tyre grip on firm ground (the driving model's default); below it a computer
    // driver brakes more gently.
    static constexpr float FirmGripForward = 2.0f;
    static constexpr float StuckKmh = 4;
    static constexpr float StuckSeconds = 2.5f;

    engine::Weak<CarController> car;
    float cruiseKmh = 105;
    engine::Weak<engine::Node> chaser;  // the player's car, whose line a defender takes
    float defend = 0;                   // 0 .. 1
    bool parade = false;                // after the finish: no passing, no blocking
    float corneringSkill = 1;
    engine::Weak<RoutePath> route;
    int idx = 0;
    float stuckTimer = 0;
    float lane = 0;
    float phase = 0;
    float offset = 0;
    float passOffset = 0;
    float passUntil = 0;
    float speedVar = 1;
    float speedTarget = 1;
    float nextVar = 0;

    void Init(CarController* c, float cruise, float skill);
    // The most the car's tyres allow at route point i, km/h, braking for the bends after it included:
    // far above any cruise on sand, what keeps the car on the road on ice.
    float GripKmh(int i) const { return gripLine_.Count() ? gripLine_.Speed(i) : 1e9f; }
    int Index() const { return idx; }
    // A pass is running: its line and its extra 5 % of speed.
    bool Passing(float t) const { return t < passUntil; }

    // Route points to look ahead at speed kmh: max(3, (kmh / 4 + 8) / 4 rounded half to even).
    static int LookAhead(float kmh);
    // The lateral limit of the driver's line on a route with that wall offset.
    static float HalfWidth(float wallOffset);
    // The share of the cruise speed kept before a bend of angleDeg within the look-ahead.
    static float BendFactor(float angleDeg, float skill);

    // One physics step at game time t (what FixedUpdate does; tests call it directly).
    void Step(float dt, float t);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;

  private:
    // Looks for a slower computer car close ahead in this car's lane and starts a pass round it.
    void TryOvertake(const RoutePath& r, engine::Vec3 pos, engine::Vec3 fwd, engine::Vec3 right, float v,
                     float half, float t);

    static inline std::vector<AIDriver*> all_;
    ExpertLine gripLine_;  // the route's centre line with the speeds the car's grip allows
};
