// The start-up intro's artwork, painted pixel by pixel in code: the dusk desert, the car's side view,
// its tyre, the vignette and a soft round glow. Unlike the kit's sprites these are not kept for the
// run: the intro owns them, and they go when it ends.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Texture;
}

namespace intro_paint {

// Even-odd test of a point against a closed polygon.
bool Inside(const std::vector<engine::Vec2>& poly, float x, float y);

// 960 x 540: a sky from deep blue to a burning horizon, a low sun, mesas and rolling dunes.
std::shared_ptr<engine::Texture> Desert();
// 640 x 270, transparent around the body: the rally car from the side, facing right, wheel arches
// empty (the wheels are their own images), supersampled 3 x 3 at every pixel.
std::shared_ptr<engine::Texture> Car();
// 256 x 256: the tyre with its tread blocks and a five-spoke rim, so a turn can be seen.
std::shared_ptr<engine::Texture> Tyre();
// 128 x 72: clear in the middle, black at alpha 0.85 in the corners.
std::shared_ptr<engine::Texture> Vignette();
// 64 x 64: white, alpha falling smoothly from the centre to the edge.
std::shared_ptr<engine::Texture> Glow();

}  // namespace intro_paint
