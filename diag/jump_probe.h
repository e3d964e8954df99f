// The performance probe's jump test ("-perf -jump"): the player's car is put on the road before the
// stage's first jump zone and driven over it by the autopilot's steering, and every frame of the jump
// that follows is logged with its air time, speed and the slow motion's time scale.
#pragma once

#include <string>

#include "engine/core/routine.h"

class GameFlow;

struct JumpProbe {
    static constexpr int BackPoints = 45;      // route points before the zone, 180 m
    static constexpr float StartSpeed = 18;    // m/s
    static constexpr float ThrottleKmh = 85;   // gas below this, never the brake
    static constexpr double DriveSeconds = 25;  // of real time
    static constexpr float LoggedAir = 0.2f;   // s of air time from which frames are logged

    // Once the race with its player's car is up: waits 7 s, then drives and logs. Logs why when the
    // stage has no jump zone or the race no car.
    static engine::Routine Run(GameFlow& flow);
    // "PERF|air 0.53 s, speed 92, slowmo 0.41"
    static std::string AirLine(float airSeconds, float kmh, float timeScale);
};
