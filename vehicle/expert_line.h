// The expert driver ("-autopilot best"): how a good human would take a stage in a given car. It
// drives a racing line cut across the corridor's width, full gas wherever the tyres allow it, and
// brakes only as late as the grip of the surface and the weather lets it slow for the next bend. It
// measures what the game asks of a player; the computer drivers keep their own rules.
#pragma once

#include <vector>

#include "engine/core/math.h"

class CarController;
class RoutePath;

class ExpertLine {
  public:
    struct Pilot {
        float steer = 0;
        bool gas = false, brake = false;
        float target = 0;  // km/h the line allows here
    };

    // The line within ±halfWidth of the route's centre, and the speed it allows at each point for tyres
    // that hold lateralG (in g) round a bend and brake at brakeG.
    void Build(const RoutePath& route, float halfWidth, float lateralG, float brakeG, float topKmh);
    // Steering, gas and brake for the car now, from the line point hint idx (kept up to date).
    Pilot Drive(const CarController& car, int& idx) const;

    // What a car's tyres hold sideways, in g, from its sideways grip as the driving model sets it
    // (the car's own grip times the stage's and the weather's).
    static float LateralG(float gripSide);

    int Count() const { return int(line_.size()); }
    engine::Vec3 Point(int i) const { return line_[Wrap(i)]; }
    float Speed(int i) const { return kmh_[Wrap(i)]; }
    // Signed distance from the centre line at point i (positive to the right of the driving direction).
    float Offset(int i) const { return offset_[Wrap(i)]; }

  private:
    size_t Wrap(int i) const;
    std::vector<engine::Vec3> line_;
    std::vector<float> offset_, kmh_;
};
