// JumpProbe: the drive at the first jump zone and the air-time log.
#include "diag/jump_probe.h"

#include <fmt/format.h>

#include "common/route_path.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "game/game_flow.h"
#include "race/jump_zone.h"
#include "race/race_manager.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_input.h"

std::string JumpProbe::AirLine(float airSeconds, float kmh, float timeScale) {
    return fmt::format("PERF|air {:.2f} s, speed {:.0f}, slowmo {:.2f}", airSeconds, kmh, timeScale);
}

engine::Routine JumpProbe::Run(GameFlow& flow) {
    co_await engine::WaitSeconds(7);
    engine::Engine& e = flow.GetEngine();
    RaceManager* race = flow.race.Get();
    CarController* car = race ? race->PlayerCar() : nullptr;
    engine::Node* zone = JumpZone::First();
    RoutePath* route = RoutePath::Instance;
    if (!car || !car->Body() || !route || route->Count() == 0) {
        engine::Log::Warn("PERF|jump test: no race with a player's car");
        co_return;
    }
    if (!zone) {
        engine::Log::Warn("PERF|jump test: this stage has no jump zone");
        co_return;
    }
    int at = route->NearestGlobal(zone->Position()) - BackPoints;
    engine::Vec3 t = route->Tangent(at);
    car->Respawn(route->Point(at), engine::LookRotation(t));
    car->Body()->SetVelocity(t * StartSpeed);
    car->inputEnabled = true;
    int idx = ((at % route->Count()) + route->Count()) % route->Count();
    // The recovery looks for the nearest route point near the last one it knew: start it here, or it
    // takes the car for lost and puts it back where it was.
    car->recovery.recIdx = car->recovery.goodIdx = idx;
    // And the race's progress: from here on, not as a drive backwards from where the car was.
    if (RaceManager::Racer* me = race->Me()) me->idx = idx;
    engine::Log::Info("PERF|jump test: autopilot from {} m before the crest", BackPoints * 4);

    const double end = e.time.realTime + DriveSeconds;
    while (e.time.realTime < end) {
        CarController* c = flow.race.Get() ? flow.race.Get()->PlayerCar() : nullptr;
        if (!c) break;
        CarInput::WheelSteer = Autopilot::Steer(*route, *c, idx).steer;
        CarInput::Gas = c->SpeedKmh() < ThrottleKmh;
        CarInput::Brake = false;
        if (c->AirTime() > LoggedAir)
            engine::Log::Info("{}", AirLine(c->AirTime(), c->SpeedKmh(), e.time.timeScale));
        co_await engine::NextFrame();
    }
    CarInput::ReleaseAll();
}
