// Lights: one directional sun with a shadow map, spot and point lights lit per pixel up to the
// quality's limit.
#pragma once

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace engine {

enum class LightType { Directional, Spot, Point };
enum class LightShadows { None, Hard, Soft };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;      // spot and point: no light beyond
    float spotAngle = 30;  // full cone, degrees
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1;
    uint32_t cullingMask = 0xffffffffu;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
