// The game's material factory: every car part, lamp, effect and prop gets its material here, and
// every soft glow, dust puff or shadow blob its alpha texture.
#pragma once

#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

struct Mats {
    // The lit shader's name (base colour, smoothness, metallic, emission with an on/off switch).
    static std::string Lit();
    static std::shared_ptr<engine::Material> Make(engine::Color c, float smooth, float metallic);
    // Lit, emission on at c x intensity (all four channels).
    static std::shared_ptr<engine::Material> Emissive(engine::Color c, float intensity);
    // Alpha-blended: texture x colour x vertex colour.
    static std::shared_ptr<engine::Material> Unlit(engine::Color c, std::shared_ptr<engine::Texture> tex);
    // White textures whose alpha is a soft square or a soft round spot, size x size, clamped, no mips;
    // made once per size and shared (change none of them: make your own with the Make forms).
    static std::shared_ptr<engine::Texture> SoftRect(int size);
    static std::shared_ptr<engine::Texture> SoftCircle(int size);
    static std::shared_ptr<engine::Texture> MakeSoftRect(int size);
    static std::shared_ptr<engine::Texture> MakeSoftCircle(int size);
};
