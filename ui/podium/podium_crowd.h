// The podium's spectators: where they stand (two front rows before the steps and blocks behind both
// fence lines) and the hop each one does while the ceremony lasts.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

// Makes a figure hop: its local height bounces off the height it started at.
class Cheer : public engine::Component {
  public:
    float phase = 0;
    float speed = 4;
    float baseY = 0;

    // The hop over the base height at that unscaled time.
    float Height(double realTime) const;

  protected:
    void Start() override;
    void Update() override;
};

struct CrowdSpot {
    engine::Vec2 uv{0};  // where on the arena's ground
    float scale = 1;
    int figure = 0;
    float phase = 0, speed = 4;
    bool operator==(const CrowdSpot&) const = default;
};

struct PodiumCrowd {
    // The spots in the arena's (u, v) frame, drawn from a generator seeded 11 in the order the rows
    // are laid out; figureKinds is how many kinds of figure there are to choose from.
    static std::vector<CrowdSpot> Layout(int figureKinds);
};
