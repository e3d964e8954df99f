// A race on a ring without the game flow: the route, a RaceManager built at once, and a HUD that
// records what the race showed, for the race tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "common/race_hud.h"
#include "race/race_manager.h"
#include "common/route_path.h"
#include "tests/vehicle/car_scene.h"

namespace race_test {

struct RecordingHud : RaceHud {
    struct Shown {
        std::string text;
        float seconds;
        float at;  // race time
    };
    const float* clock = nullptr;
    std::vector<Shown> flashes, hints, stunts;
    struct Banner {
        int lap, total;
        std::string time;
    };
    std::vector<Banner> banners;
    std::string subtitle;
    int lap = 0, lapTotal = 0, pos = 0, posCount = 0, bonus = 0, weather = -1, minimapSetups = 0;
    int minimapCars = 0, minimapPlayer = -1;
    float time = -1, best = -1, speed = -1;
    bool mirrorOn = false;
    int mirrorCalls = 0;

    float Now() const { return clock ? *clock : 0; }
    void SetSpeed(float kmh, float) override { speed = kmh; }
    void SetTime(float t) override { time = t; }
    void SetLap(int l, int total) override { lap = l, lapTotal = total; }
    void SetPosition(int p, int count) override { pos = p, posCount = count; }
    void SetBestLap(float t) override { best = t; }
    void SetWeather(int w) override { weather = w; }
    void SetSubtitle(std::string_view s) override { subtitle = s; }
    void SetBonus(int points) override { bonus = points; }
    void SetupMinimap(const RoutePath&) override { ++minimapSetups; }
    void UpdateMinimap(std::span<const engine::Vec3> p, std::span<const engine::Color>, int player) override {
        minimapCars = int(p.size());
        minimapPlayer = player;
    }
    void Flash(std::string_view t, float s) override { flashes.push_back({std::string(t), s, Now()}); }
    void Hint(std::string_view t, float s) override { hints.push_back({std::string(t), s, Now()}); }
    void Stunt(std::string_view t) override { stunts.push_back({std::string(t), 2.2f, Now()}); }
    void LapBanner(int l, int total, std::string_view t) override {
        banners.push_back({l, total, std::string(t)});
    }
    void SetMirror(const std::shared_ptr<engine::RenderTexture>&, bool on) override {
        mirrorOn = on;
        ++mirrorCalls;
    }
};

// A ring of `points` points, 4 m apart unless told otherwise, around (400, 0, 400).
inline RoutePath* Ring(car_test::Scene& s, int points, float spacing = 4) {
    if (points == car_test::RingPoints && spacing == 4) return s.Ring();
    engine::Node* node = s.e.CreateNode("Route");
    auto* route = node->AddComponent<RoutePath>();
    double radius = points * spacing / (2 * 3.14159265358979323846);
    for (int i = 0; i < points; ++i) {
        double a = 2 * 3.14159265358979323846 * i / points;
        route->points.push_back(car_test::RingCentre +
                                engine::Vec3(float(radius * std::cos(a)), 0, float(radius * std::sin(a))));
    }
    s.route = route;
    return route;
}

struct Race {
    car_test::Scene& s;
    RecordingHud hud;
    RaceManager* rm = nullptr;
    std::vector<RaceResultPtr> results;

    explicit Race(car_test::Scene& scene) : s(scene) {}

    RaceManager* Build(RaceConfigPtr cfg) {
        engine::Node* node = s.e.CreateNode("Race");
        rm = node->AddComponent<RaceManager>();
        rm->hud = &hud;
        hud.clock = &rm->time;
        rm->onFinished = [this](RaceResultPtr r) { results.push_back(std::move(r)); };
        rm->Begin(std::move(cfg), nullptr);
        return rm;
    }
    RaceManager* Build(int ai, int laps = 2, int difficulty = 1) {
        auto c = std::make_shared<RaceConfig>();
        c->aiCount = ai;
        c->laps = laps;
        c->difficulty = difficulty;
        return Build(c);
    }
    RaceManager::Racer& Player() { return *rm->Me(); }
    // The player's record, placed on the start of the racing state without waiting out the count.
    void Go() {
        rm->Tick(RaceManager::CountdownSeconds + 0.01f);
        ASSERT_EQ(rm->state, RaceManager::State::Racing);
    }
    // Moves a racer's car onto route point i (plan position only: no physics runs).
    void Put(RaceManager::Racer& r, int i) {
        engine::Vec3 p = s.route->Point(i);
        r.car.Get()->GetNode().SetPosition({p.x, 0.5f, p.z});
    }
    // Drives a racer point by point through `count` route points (negative: backwards), one frame of
    // dt race time each, running the race's own frame for every step.
    void Drive(RaceManager::Racer& r, int count, float dt = 0.1f) {
        int dir = count < 0 ? -1 : 1;
        for (int k = 0; k < std::abs(count); ++k) {
            Put(r, r.idx + dir);
            rm->Tick(dt);
        }
    }
};

}  // namespace race_test
