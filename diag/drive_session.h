// Driving without a race ("-drive"): the player's car on the loaded stage, driven by keys, touch and
// gamepad or by the autopilot ("-autopilot"; "-autopilot full" keeps the gas down), followed by a
// plain chase camera, with a "DRIVE|" line every 10 s of game time and one at every gear change.
// Gears in the log count from 1, as the HUD shows them.
#pragma once

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine

class CarController;
class RoutePath;

class DriveSession : public engine::Component {
  public:
    static inline DriveSession* Instance = nullptr;

    static bool Requested();  // "-drive" on the command line
    // The session and its car on the current route (logged and none without a route).
    static DriveSession* Begin(engine::Engine& e);


    engine::Weak<CarController> car;
    bool autopilot = false;
    bool fullThrottle = false;
    int idx = 0;
    double startTime = 0;
    double nextLog = 10;
    int respawnBase = 0;
    int lastGear = -1;
    float topKmh = 0;

  protected:
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    void Steer();
    void Follow();
    void Log(const char* what);
    bool camPlaced_ = false;
};
