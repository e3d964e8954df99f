// A camera: what it sees (field of view, clip planes, layers), how it clears, where it draws (the
// screen or a render texture) and in which order among the other cameras.
#pragma once

#include <memory>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/render/texture.h"

namespace engine {

enum class ClearMode { Sky, SolidColor, DepthOnly, Nothing };

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the height
    ClearMode clear = ClearMode::Sky;
    Color background{0.19f, 0.30f, 0.47f, 1};
    uint32_t cullingMask = 0xffffffffu;  // layers drawn: bit n for layer n
    float depth = 0;                     // drawing order: lower first
    std::shared_ptr<RenderTexture> targetTexture;  // none: the screen
    bool allowMsaa = true;
    bool drawShadows = true;  // false: this camera's view has no sun shadows and draws no shadow map

    // The camera the game thinks of as main: the active one tagged "MainCamera".
    static Camera* Main();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
