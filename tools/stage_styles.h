// What sets the twenty stages apart: the shape of each loop, its road, sun and sky, the ground's colours
// and how many jumps and puddles it gets. A stage lists only what differs from the defaults here.
#pragma once

#include <glm/glm.hpp>
#include <span>
#include <string_view>

namespace stagegen {

// The kind of landscape: chooses the ground's shape, its colouring and the props.
enum class Theme {
    Dunes,
    Canyon,
    Pyramids,
    Monuments,
    Coast,
    Salt,
    Forest,
    Ruins,
    Summit,
    Volcano,
    Oasis,
    Lake,
    Mesa,
    Pass,
    Glacier,
    Ash,
    River,
    Dusk,
    Valley,
    GreatDunes
};

// Sun, ambient light, fog and sky. The defaults are a clear day.
struct Sky {
    glm::vec3 sunEuler{48, 320, 0};
    glm::vec3 sunColor{1, 0.95f, 0.86f};
    float sunIntensity = 1.15f;
    glm::vec3 ambSky{0.56f, 0.66f, 0.84f};
    glm::vec3 ambEquator{0.72f, 0.68f, 0.6f};
    glm::vec3 ambGround{0.36f, 0.31f, 0.26f};
    glm::vec3 fogColor{0.84f, 0.82f, 0.78f};
    float fogDensity = 0.0014f;
    glm::vec3 tint{0.5f, 0.58f, 0.78f};
    glm::vec3 ground{0.6f, 0.55f, 0.48f};
    float exposure = 1.25f;
    float sunSize = 0.045f;
    float thickness = 1.0f;  // of the atmosphere
};

// The stage's own air, kept under every time of day: a haze the fog leans towards, a dimmer sky for a
// storm, the glow a lava field throws up at night, and what drifts in the air round the camera.
struct Air {
    glm::vec3 haze{0};
    float hazeAmount = 0;   // 0: the time of day's fog as it is; 1: the haze's colour
    float hazeDensity = 0;  // the fog at least this thick
    float skyDim = 1;       // sun, ambient light and sky exposure multiplied by this
    glm::vec3 glow{0};      // ambient light from the ground at night
    const char* motes = nullptr;  // "ash" or "dust"
    bool Any() const { return hazeAmount > 0 || hazeDensity > 0 || skyDim != 1 || glow != glm::vec3(0) || motes; }
};

// The colour map's tones.
struct Palette {
    glm::vec3 ground{0}, groundAlt{0};  // the ground, two tones blended by noise
    glm::vec3 rock{0};                  // steep slopes
    glm::vec3 road{0}, roadEdge{0};
    float rockSlope = 0.6f;  // normal.y below this shows rock
};

struct Style {
    std::string_view id;
    Theme theme = Theme::Dunes;
    float size = 1500;     // terrain side, m
    float radius = 520;    // mean radius of the loop
    float aspect = 1.1f;   // x stretch of the loop (z is 1 / aspect)
    int controls = 12;     // control points round the loop
    float wiggle = 0.16f;  // radial variation of the control points
    float wallOffset = 20;
    float grip = 1.0f;
    float shoulder = 16;     // m beyond the corridor over which the ground returns to its own shape
    float maxGrade = 0.09f;  // steepest slope of the road along its length
    bool snow = false, storm = false;
    bool mirror = false;  // driven the other way round, so the inside of the loop is on the right
    glm::vec4 track{0};   // the marks the wheels leave
    Sky sky;
    Air air;
    Palette palette;
    int jumps = 2;
    int puddles = 0;
    int puddleGap = 14;        // route points at least between a puddle and another spot
    double smoothness = 0.05;  // of the terrain's surface, as the stage file has it
    // Where the landmark is wanted: metres along the start straight and to its right.
    glm::vec2 landmark{260, -300};
};

// The twenty, in the game's stage order.
std::span<const Style> Styles();

}  // namespace stagegen
