// The menus' picture of a stage: the stage seen from above, north up, framed on its route, with the
// route drawn on top in the orange the menus pick out as the stage's outline. Drawn in software at
// build time from what the stage file holds, so the same stage gives the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace stage_preview {

inline constexpr int Width = 768;
inline constexpr int Height = 432;

// Where the world lies in the picture: pixel (0, 0) is the top-left corner, x grows east (+x) and y
// south (-z). Framed on the route's bounds in plan with a margin, the same scale on both axes.
struct Frame {
    glm::vec2 centre{0};  // world x, z at the picture's centre
    float metresPerPixel = 1;

    glm::vec2 ToPixel(glm::vec2 xz) const {
        return {Width * 0.5f + (xz.x - centre.x) / metresPerPixel,
                Height * 0.5f - (xz.y - centre.y) / metresPerPixel};
    }
    glm::vec2 ToWorld(glm::vec2 px) const {
        return {centre.x + (px.x - Width * 0.5f) * metresPerPixel,
                centre.y - (px.y - Height * 0.5f) * metresPerPixel};
    }
};

// The frame of a route given as points in plan (x, z).
inline Frame FrameOf(const std::vector<glm::vec2>& route) {
    if (route.empty()) return {};
    glm::vec2 lo = route[0], hi = route[0];
    for (glm::vec2 p : route) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    glm::vec2 extent = hi - lo;
    float margin = 30 + 0.06f * std::max(extent.x, extent.y);
    extent += glm::vec2(2 * margin);
    Frame f;
    f.centre = (lo + hi) * 0.5f;
    f.metresPerPixel = std::max({extent.x / Width, extent.y / Height, 0.01f});
    return f;
}

// The ground as the stage file points to it: the heights already read back as the game reads them
// (metres, N x N, rows along +z) and the RGB colour map (bottom row at the minimum z).
struct Ground {
    std::vector<float> heights;
    std::vector<uint8_t> colour;
};

// The route's closed length in metres: every segment, the closing one included.
double RouteLength(const nlohmann::json& stage);

// The picture, RGB, top row first; empty when the stage has no route or terrain to draw. why is told
// what went wrong, or what was left out of a picture that was drawn.
std::vector<uint8_t> Draw(const nlohmann::json& stage, const Ground& ground, std::string* why = nullptr);

// The picture as PNG bytes; empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb);

}  // namespace stage_preview
