// A small glTF binary writer for the car bodies: a tree of named nodes placed by translation, one mesh
// each at most, one material with one embedded PNG. glTF has x to the left: positions, normals and
// translations are mirrored in x on the way out (the reader mirrors them back).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/car_mesh.h"

namespace cars {

struct GlbNode {
    std::string name;
    V3 translation{0};
    int mesh = -1;
    std::vector<int> children;
};

struct GlbModel {
    std::vector<GlbNode> nodes;  // node 0 is the scene's root
    std::vector<Mesh> meshes;
    std::vector<uint8_t> png;  // the material's base colour texture
    float metallic = 0, roughness = 1;
    nlohmann::json sceneExtras = nlohmann::json::object();
};

std::vector<uint8_t> GlbBytes(const GlbModel& model);

}  // namespace cars
