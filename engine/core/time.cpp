#include "engine/core/time.h"

#include <algorithm>
#include <cmath>

namespace engine {

int Time::Advance(float wallDelta) {
    float dt = fastClock > 0 ? fastClock : std::max(wallDelta, 0.0f);
    float scale = std::max(timeScale, 0.0f);
    realDelta = dt;
    realTime += dt;
    gameDelta = std::min(dt, maxDelta) * scale;
    gameTime += gameDelta;
    ++frameCount;

    accumulator_ += gameDelta;
    // A tiny tolerance keeps 0.02 s from giving one step now and one "0.00000001" later.
    int steps = int(std::floor(accumulator_ / fixedDelta + 1e-6));
    if (steps > maxStepsPerFrame) {
        steps = maxStepsPerFrame;
        accumulator_ = 0;
    } else {
        accumulator_ = std::max(0.0, accumulator_ - steps * double(fixedDelta));
    }
    stepsThisFrame = steps;
    return steps;
}

}  // namespace engine
