// The autopilot's driving rule, shared by the "-autopilot" race, the "-drive" session and the
// benchmarks: steer at the route ahead, gas and brake by the bend ahead.
#pragma once

class CarController;
class RoutePath;

struct Autopilot {
    struct Pilot {
        float steer = 0;
        bool gas = false, brake = false;
    };
    // For the route point hint idx (updated): steering at the point 10 ahead, gas below 105 - a km/h and
    // brake above 130 - a, a being the bend between 10 and 35 ahead.
    static Pilot Steer(const RoutePath& route, const CarController& car, int& idx);
};
